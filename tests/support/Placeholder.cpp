// Keeps the fakes library non-empty while it has no source of its own.
