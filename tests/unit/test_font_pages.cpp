// Font pages dropped from the page tables: only read-only private mappings
// of font files lose their entries, and what they show stays the file's
// bytes; a written private mapping and other files keep theirs.
#include "platform/toolkit/FontPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kPages = 32;

// How many pages of [at, at + pages * kPage) the process has mapped in.
size_t presentPages(const void* at, size_t pages)
{
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SIZE_MAX;
    std::vector<uint64_t> entries(pages);
    const off_t offset = off_t(reinterpret_cast<uintptr_t>(at) / kPage * sizeof(uint64_t));
    const ssize_t got = pread(fd, entries.data(), entries.size() * sizeof(uint64_t), offset);
    close(fd);
    if (got != ssize_t(entries.size() * sizeof(uint64_t)))
        return SIZE_MAX;
    size_t present = 0;
    for (uint64_t e : entries)
        present += (e >> 63) & 1;
    return present;
}

struct MappedFile {
    std::string path;
    unsigned char* data = nullptr;

    MappedFile(const std::string& name, int protection)
    {
        path = ::testing::TempDir() + name;
        std::vector<unsigned char> bytes(kPages * kPage);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + i / kPage);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        void* at = mmap(nullptr, bytes.size(), protection, MAP_PRIVATE, fd, 0);
        close(fd);
        if (at != MAP_FAILED)
            data = static_cast<unsigned char*>(at);
    }
    ~MappedFile()
    {
        if (data)
            munmap(data, kPages * kPage);
        std::remove(path.c_str());
    }
    // Reads a byte of every page, as a glyph lookup would.
    unsigned touch() const
    {
        unsigned sum = 0;
        for (size_t p = 0; p < kPages; ++p)
            sum += *static_cast<volatile unsigned char*>(data + p * kPage + 5);
        return sum;
    }
    bool showsFile() const
    {
        for (size_t i = 0; i < kPages * kPage; ++i)
            if (data[i] != static_cast<unsigned char>(i * 7 + i / kPage))
                return false;
        return true;
    }
};

TEST(FontPages, DropOnlyUnwrittenFontMappings)
{
    const MappedFile font("qy-font-pages.TTC", PROT_READ);
    const MappedFile other("qy-font-pages.dat", PROT_READ);
    MappedFile written("qy-font-pages-written.ttf", PROT_READ | PROT_WRITE);
    ASSERT_TRUE(font.data && other.data && written.data);
    font.touch();
    other.touch();
    written.data[kPage + 1] ^= 0xFF;
    ASSERT_EQ(presentPages(font.data, kPages), kPages);
    ASSERT_EQ(presentPages(other.data, kPages), kPages);

    EXPECT_GE(ReleaseFontPages(), kPages * kPage);

    EXPECT_EQ(presentPages(font.data, kPages), 0u);
    EXPECT_EQ(presentPages(other.data, kPages), kPages);
    EXPECT_GE(presentPages(written.data + kPage, 1), 1u);
    EXPECT_EQ(written.data[kPage + 1], static_cast<unsigned char>((kPage + 1) * 7 + 1) ^ 0xFF);
    // Read again, the dropped mapping shows the file as before.
    EXPECT_TRUE(font.showsFile());
    EXPECT_TRUE(other.showsFile());
}

} // namespace
