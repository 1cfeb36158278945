// The incoming file on a disk that fills up and empties again: a line is whole
// in the file or not there, and every recorded passage ends up in it exactly
// once, in order, numbered by its place in the list.
#include "base/CLog.h"
#include "detections/CDetectionList.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Line(int sequence) {
    return std::to_string(sequence) + "\tD1\t" + std::to_string(100 + sequence) +
           "\t1\t09:00:00.00\t1\r\n";
}

std::string Lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += Line(i);
    return text;
}

class DetectionListFullDiskTest : public ::testing::Test {
protected:
    DetectionListFullDiskTest()
        : log(dir.File("Tarvex.log"), [this] { return host.Now(); }), list(log) {}

    void Add(int sequence) {
        list.Add(std::to_string(100 + sequence), "D1", CChrono(), CChrono(9 * 3600, 0), false,
                 true);
    }
    // The passages `first` to `last` recorded together, as one read from a
    // box brings them.
    void AddGroup(int first, int last) {
        std::vector<CKepResult> group;
        for (int i = first; i <= last; ++i)
            group.push_back(CDetectionList::MakeRecord(std::to_string(100 + i), "D1", CChrono(),
                                                       CChrono(9 * 3600, 0), false));
        list.AddGroup(group);
    }
    std::string LogText() const { return ReadWholeFile(log.FilePath()); }

    // A disk that takes `room` more bytes, then fails with ENOSPC; writes
    // that fit only in part are written in part, as a real disk does.
    void FailAfter(size_t room) {
        m_room = room;
        list.SetFileWriter([this](int fd, const void* bytes, size_t size) -> ssize_t {
            if (m_room == 0) {
                errno = ENOSPC;
                return -1;
            }
            const ssize_t n = ::write(fd, bytes, std::min(size, m_room));
            if (n > 0) m_room -= static_cast<size_t>(n);
            return n;
        });
    }

    // A real file system of 200 KiB in the test's folder, unmounted with the
    // fixture; empty (errno set) where this machine cannot mount one.
    std::string MountSmallDisk() {
        const std::string mountPoint = dir.File("small");
        std::filesystem::create_directory(mountPoint);
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=200k") != 0) return {};
        m_mountPoint = mountPoint;
        return mountPoint;
    }
    ~DetectionListFullDiskTest() override {
        if (!m_mountPoint.empty()) ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
    // Fills what is left of the disk with the file `filler`: in whole pages
    // only, so that the incoming file's last page keeps some room, or to the
    // last byte.
    enum class EFill { WholePages, ToTheByte };
    static bool FillDisk(const std::string& filler, EFill fill) {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        if (fill == EFill::ToTheByte)
            while (::write(fd, block.data(), 1) > 0) {
            }
        ::close(fd);
        return true;
    }

    CTempDir dir;
    CScriptedHost host;
    CLog log;
    CDetectionList list;
    size_t m_room = 0;
    std::string m_mountPoint;
};

// Wherever the disk fills, inside a line or between two, the file holds whole
// lines only, and the next ones are neither lost nor glued to a partial one.
TEST_F(DetectionListFullDiskTest, EveryCutLeavesWholeLinesAndTheRestFollowsInOrder) {
    const size_t firstThree = Lines(1, 3).size();
    for (size_t room = 0; room <= firstThree; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        const std::string path = dir.File("in-" + std::to_string(room) + ".dat");
        list.Clear();
        list.OpenIncomingFile(path);
        FailAfter(room);
        for (int i = 1; i <= 3; ++i) Add(i);
        const std::string partial = ReadWholeFile(path);
        EXPECT_TRUE(partial.empty() || partial.ends_with("\r\n")) << partial;
        EXPECT_EQ(Lines(1, 3).rfind(partial, 0), 0u) << partial;
        const int inFile = static_cast<int>(Occurrences(partial, "\n"));
        EXPECT_EQ(list.WaitingLineCount(), 3 - inFile);

        FailAfter(SIZE_MAX);
        Add(4);
        EXPECT_EQ(ReadWholeFile(path), Lines(1, 4));
        EXPECT_EQ(list.WaitingLineCount(), 0);
    }
}

// A group's one write cut short anywhere, with or without lines already
// waiting before it: whole lines only in the file, the rest waiting in order,
// written once behind what waited before them.
TEST_F(DetectionListFullDiskTest, AGroupCutAnywhereLeavesWholeLinesAndTheRestFollowsInOrder) {
    struct Case {
        const char* name;
        // Lines that failed to be written before the group came.
        int waitingBefore;
    };
    const Case cases[] = {{"nothing waiting", 0}, {"two lines waiting", 2}};
    for (const Case& c : cases) {
        const int first = c.waitingBefore + 1;
        const int last = first + 3;
        const size_t bytes = Lines(1, last).size();
        for (size_t room = 0; room <= bytes; ++room) {
            SCOPED_TRACE(std::string(c.name) + ", room " + std::to_string(room));
            const std::string path =
                dir.File("in-" + std::to_string(c.waitingBefore) + "-" + std::to_string(room));
            list.Clear();
            list.OpenIncomingFile(path);
            FailAfter(0);
            if (c.waitingBefore > 0) AddGroup(1, c.waitingBefore);
            FailAfter(room);
            AddGroup(first, last);
            const std::string partial = ReadWholeFile(path);
            EXPECT_TRUE(partial.empty() || partial.ends_with("\r\n")) << partial;
            EXPECT_EQ(Lines(1, last).rfind(partial, 0), 0u) << partial;
            EXPECT_EQ(list.WaitingLineCount(), last - static_cast<int>(Occurrences(partial, "\n")));

            FailAfter(SIZE_MAX);
            AddGroup(last + 1, last + 2);
            EXPECT_EQ(ReadWholeFile(path), Lines(1, last + 2));
            EXPECT_EQ(list.WaitingLineCount(), 0);
        }
    }
}

TEST_F(DetectionListFullDiskTest, TheOperatorIsToldWhenWritingStopsAndWhenItResumes) {
    const std::string path = dir.File("in.dat");
    list.OpenIncomingFile(path);
    Add(1);
    FailAfter(Line(2).size() / 2);
    for (int i = 2; i <= 6; ++i) Add(i);
    EXPECT_EQ(ReadWholeFile(path), Lines(1, 1));
    EXPECT_EQ(list.Count(), 6);  // recorded all the same
    const std::string failure = "######## ## Error writing detection file " + path +
                                " : No space left on device (detections are kept and written "
                                "as soon as it can be written)";
    EXPECT_EQ(Occurrences(LogText(), failure), 1u);  // once, not once per passage

    // Room again, and no passage comes: the timer's retry writes them.
    FailAfter(SIZE_MAX);
    list.RetryWaitingLines();
    EXPECT_EQ(ReadWholeFile(path), Lines(1, 6));
    EXPECT_EQ(Occurrences(LogText(), "######## + Detection file " + path +
                                         " written again: 5 lines waited and are now in it"),
              1u);
    list.RetryWaitingLines();
    Add(7);
    EXPECT_EQ(ReadWholeFile(path), Lines(1, 7));
    EXPECT_EQ(Occurrences(LogText(), " written again: "), 1u);
}

TEST_F(DetectionListFullDiskTest, LinesWaitingAcrossAReconnectionGoToTheirOwnFile) {
    const std::string path = dir.File("in.dat");
    list.OpenIncomingFile(path);
    FailAfter(0);
    Add(1);
    Add(2);
    // Boxes disconnected and connected again while the disk is still full.
    list.CloseIncomingFile();
    EXPECT_EQ(Occurrences(LogText(),
                          "######## ## 2 detection line(s) still wait to be written to " + path),
              1u);
    FailAfter(SIZE_MAX);
    list.OpenIncomingFile(path);
    EXPECT_EQ(ReadWholeFile(path), Lines(1, 2));

    // A reset starts another file: what waited goes to the old one first.
    FailAfter(0);
    Add(3);
    FailAfter(SIZE_MAX);
    list.OpenIncomingFile(dir.File("next.dat"));
    EXPECT_EQ(ReadWholeFile(path), Lines(1, 3));
    EXPECT_EQ(list.WaitingLineCount(), 0);
}

// A real file system of 200 KiB, filled up by another file.
TEST_F(DetectionListFullDiskTest, OnASmallTmpfsNothingIsLostOrCut) {
    const std::string mountPoint = MountSmallDisk();
    if (mountPoint.empty())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "); this test needs to run as root";

    const std::string path = mountPoint + "/in.dat";
    const std::string filler = mountPoint + "/filler";
    list.OpenIncomingFile(path);
    int added = 0;
    while (added < 100) Add(++added);
    ASSERT_TRUE(FillDisk(filler, EFill::ToTheByte));
    while (added < 2000) Add(++added);
    const std::string whileFull = ReadWholeFile(path);
    EXPECT_TRUE(whileFull.ends_with("\r\n"));
    EXPECT_EQ(Lines(1, added).rfind(whileFull, 0), 0u);
    EXPECT_GT(list.WaitingLineCount(), 0);

    std::filesystem::remove(filler);
    list.RetryWaitingLines();
    EXPECT_EQ(list.WaitingLineCount(), 0);
    Add(++added);
    EXPECT_EQ(ReadWholeFile(path), Lines(1, added));
}

// The same disk filled up while whole groups come: the kernel takes the
// first part of a group's write (what fits in the file's last page), then
// refuses the rest.
TEST_F(DetectionListFullDiskTest, OnASmallTmpfsAGroupCutShortLeavesWholeLinesOnly) {
    const std::string mountPoint = MountSmallDisk();
    if (mountPoint.empty())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "); this test needs to run as root";

    const std::string path = mountPoint + "/in.dat";
    const std::string filler = mountPoint + "/filler";
    list.OpenIncomingFile(path);
    AddGroup(1, 100);
    ASSERT_TRUE(FillDisk(filler, EFill::WholePages));
    // Groups of an odd size, so that the end of the file's page falls
    // inside a line of one of them.
    int added = 100;
    for (; added < 2000; added += 37) AddGroup(added + 1, added + 37);
    const std::string whileFull = ReadWholeFile(path);
    EXPECT_TRUE(whileFull.ends_with("\r\n"));
    EXPECT_EQ(Lines(1, added).rfind(whileFull, 0), 0u);
    EXPECT_GT(whileFull.size(), Lines(1, 100).size()) << "no group was written in part";
    EXPECT_GT(list.WaitingLineCount(), 0);

    std::filesystem::remove(filler);
    AddGroup(added + 1, added + 37);
    added += 37;
    EXPECT_EQ(list.WaitingLineCount(), 0);
    EXPECT_EQ(ReadWholeFile(path), Lines(1, added));
}

}  // namespace
