/*
 * Exercises CInstanceLock, a lock keyed by a path whose holder listens on a datagram socket named
 * after the path plus ".sock". A start that fails Acquire can call the static
 * AskHolderToComeForward, which succeeds only while some lock holds that path. The holder polls
 * TakeBringForwardRequest, which reports pending requests as one true. The tests check that the
 * socket is owner-only and is removed by Release, that a stale file or link at its name is
 * replaced without touching what it named, and that datagrams with other contents are not
 * requests.
 */
#include "base/CInstanceLock.h"

#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

TEST(InstanceLockTest, TheHolderHearsASecondStartAndNobodyElseDoes) {
    CTempDir dir;
    const std::string path = dir.File("Tarvex.mtx");
    // With no holder there is no socket to send to, so asking reports false.
    EXPECT_FALSE(CInstanceLock::AskHolderToComeForward(path)) << "nobody holds it yet";

    CInstanceLock first;
    ASSERT_TRUE(first.Acquire(path));
    EXPECT_FALSE(first.TakeBringForwardRequest());
    CInstanceLock second;
    // The path is held by first, so this Acquire fails and second owns no socket; its take below
    // is therefore false.
    EXPECT_FALSE(second.Acquire(path));
    EXPECT_FALSE(second.TakeBringForwardRequest());

    EXPECT_TRUE(CInstanceLock::AskHolderToComeForward(path));
    // Two asks are made before one take, to show that requests do not queue.
    EXPECT_TRUE(CInstanceLock::AskHolderToComeForward(path));
    EXPECT_TRUE(first.TakeBringForwardRequest());
    // One take consumes both pending requests: the first call returns true and the second finds
    // nothing.
    EXPECT_FALSE(first.TakeBringForwardRequest()) << "both requests were taken at once";

    struct stat socket {};
    ASSERT_EQ(lstat((path + ".sock").c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    // The permission bits, masked with 0777, must be exactly owner read and write.
    EXPECT_EQ(socket.st_mode & 0777, 0600u) << "another user could ask";

    first.Release();
    // Release removes the socket file, so the ask that follows has nothing to reach.
    EXPECT_FALSE(std::filesystem::exists(path + ".sock"));
    EXPECT_FALSE(CInstanceLock::AskHolderToComeForward(path));
}

TEST(InstanceLockTest, WhatALostHolderLeftAtTheSocketsNameIsReplacedNeverFollowed) {
    CTempDir dir;
    const std::string path = dir.File("Tarvex.mtx");
    // First round: a plain file sits at the socket's name. Second round: a symlink to target sits
    // there. Either way Acquire must still yield a working socket.
    for (const bool link : {false, true}) {
        WriteWholeFile(dir.File("target"), "kept");
        if (link)
            ASSERT_EQ(symlink(dir.File("target").c_str(), (path + ".sock").c_str()), 0);
        else
            WriteWholeFile(path + ".sock", "left by a crash");
        CInstanceLock lock;
        ASSERT_TRUE(lock.Acquire(path));
        EXPECT_TRUE(CInstanceLock::AskHolderToComeForward(path));
        EXPECT_TRUE(lock.TakeBringForwardRequest());
        // Had Acquire written through the link or into the named file, target would no longer read
        // "kept".
        EXPECT_EQ(ReadWholeFile(dir.File("target")), "kept");
    }
}

TEST(InstanceLockTest, OtherDatagramsAreNoRequest) {
    CTempDir dir;
    const std::string path = dir.File("Tarvex.mtx");
    CInstanceLock lock;
    ASSERT_TRUE(lock.Acquire(path));
    // Empty, near-miss and oversized payloads; none of them may count as a request.
    for (const std::string& junk : {std::string(), std::string("WM_TQ_POPFRONTX"),
                                    std::string("WM_TQ_POPFRON"), std::string(4000, 'x')}) {
        // As the second start sends it, with other bytes.
        const std::string socketPath = path + ".sock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Builds the holder's socket address the same way a second start reaches it.
        std::strcpy(address.sun_path, socketPath.c_str());
        const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&address),
                         sizeof address),
                  0);
        close(fd);
        // The first 20 characters are enough to name the failing case without printing 4000 bytes.
        EXPECT_FALSE(lock.TakeBringForwardRequest()) << junk.substr(0, 20);
    }
}

}  // namespace
