#pragma once

#include <cstddef>

// FreeType maps each font file it opens whole and reads a glyph's outline
// straight from the mapping. The kernel maps the 64 KiB of the file around
// every page first read, so each Chinese character drawn once leaves about
// 64 KiB of the font in the process's resident set, though Qt keeps the
// drawn glyph in its own cache and only the few hundred bytes of its outline
// were read. Dropping those pages from the process's page tables costs
// nothing: the file's pages stay in the page cache, shared with every other
// program, and a later read maps them again.

// Drops the page-table entries of every font file mapped read-only and
// privately; returns how many bytes of mappings were dropped.
size_t ReleaseFontPages();

// Calls ReleaseFontPages once, a second after the first call since the last
// release, so that what a text change makes Qt draw is drawn first and a
// burst of changes (a list being filled) costs one release.
void ReleaseFontPagesSoon();
