/*
 * Checks SHA-256 hashing against one table of known digests. Each entry is hashed whole by
 * sha256Hex and again piecewise through Sha256, so both routes must agree with the table. A second
 * test hashes a file holding the "abc" entry's bytes and then tries a missing path.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "temp_dir.h"

namespace {

// FIPS 180-2's examples and the NIST vectors of one and two blocks' padding.
const struct {
    const char* name;
    // A std::string with its own length, so the zero byte in the last entry doesn't end the input
    // early.
    std::string bytes;
    const char* digest;
} kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"55 bytes, the padding's edge", std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    {"64 bytes, the padding's edge", std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
    {"a million a's", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"a zero byte and bytes above 0x7f", std::string("\xff\x80\x00\xe9", 4),
     "f96581584c88857262b5df359bd5c169270f1d40d917214be871a0bbf57aff38"},
};

TEST(Sha256, GivesTheStandardDigests)
{
    for (const auto& v : kVectors) {
        EXPECT_EQ(sha256Hex(v.bytes), v.digest) << v.name;
        // Added in pieces that straddle the blocks, the same digest.
        Sha256 pieces;
        // 7 doesn't divide 64: the piece at 63 holds bytes 63 to 69 and crosses the first block's
        // end. For the empty entry add is never called.
        for (size_t at = 0; at < v.bytes.size(); at += 7)
            pieces.add(v.bytes.data() + at, std::min<size_t>(7, v.bytes.size() - at));
        EXPECT_EQ(pieces.hexDigest(), v.digest) << v.name;
    }
}

TEST(Sha256, OfAFileIsOfItsBytes)
{
    TempDir dir;
    std::string digest;
    std::string problem;
    ASSERT_TRUE(sha256OfFile(dir.write("abc", "abc"), digest, problem)) << problem;
    // Index 1 must remain the "abc" entry.
    EXPECT_EQ(digest, kVectors[1].digest);
    EXPECT_FALSE(sha256OfFile(dir.path("missing"), digest, problem));
    // The usual POSIX text for ENOENT.
    EXPECT_EQ(problem, "No such file or directory");
}

}  // namespace
