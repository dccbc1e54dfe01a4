// SHA-256's rounds and padding (FIPS 180-4), and the digest of a file read in
// blocks.
#include "sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Entry t belongs to round t of compress, so the order of the entries matters as much as their
// values.
const std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// bits must lie in 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value. The calls here pass 2 to 25.
std::uint32_t rotateRight(std::uint32_t x, int bits)
{
    return (x >> bits) | (x << (32 - bits));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void Sha256::compress(const unsigned char* block)
{
    std::uint32_t w[64];
    // Words are read high byte first whatever the machine's own order. The casts come before the
    // shifts so that a byte of 0x80 or more is not shifted into the sign bit of an int.
    for (int t = 0; t < 16; t++)
        w[t] = static_cast<std::uint32_t>(block[4 * t]) << 24 | static_cast<std::uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * t + 2]) << 8 | static_cast<std::uint32_t>(block[4 * t + 3]);
    for (int t = 16; t < 64; t++) {
        const std::uint32_t s0 = rotateRight(w[t - 15], 7) ^ rotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = rotateRight(w[t - 2], 17) ^ rotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t v[8];
    std::memcpy(v, state_, sizeof v);
    for (int t = 0; t < 64; t++) {
        const std::uint32_t e = v[4];
        const std::uint32_t a = v[0];
        const std::uint32_t t1 = v[7] + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25)) +
                                 ((e & v[5]) ^ (~e & v[6])) + kRoundConstants[t] + w[t];
        const std::uint32_t t2 =
            (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22)) + ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
        // The shift moves the old v[3] into v[4], where t1 is added. Both sums are complete by now
        // because it overwrites what they read; the ranges overlap, hence memmove.
        std::memmove(v + 1, v, 7 * sizeof v[0]);
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int k = 0; k < 8; k++)
        state_[k] += v[k];
}

// The pieces may have any size: 100 bytes compress one block and leave 36 held, and the next 28
// complete the second.
void Sha256::add(const char* bytes, std::size_t count)
{
    length_ += count;
    while (count > 0) {
        const std::size_t taken = std::min(count, sizeof block_ - filled_);
        std::memcpy(block_ + filled_, bytes, taken);
        filled_ += taken;
        bytes += taken;
        count -= taken;
        if (filled_ == sizeof block_) {
            compress(block_);
            filled_ = 0;
        }
    }
}

std::string Sha256::hexDigest()
{
    // Taken before the padding, because add() counts the padding bytes in length_ too.
    const std::uint64_t bits = length_ * 8;
    const char one = static_cast<char>(0x80);
    add(&one, 1);
    const char zero = 0;
    // Stopping at 56 leaves eight bytes for the length. A 3-byte message holds 4 after the 0x80
    // and gets 52 zeros; one that is already past 56 runs on through a further block.
    while (filled_ != 56)
        add(&zero, 1);
    // High byte first. The eighth byte fills the block, so add() compresses it and state_ is final
    // before the digits are read.
    for (int k = 7; k >= 0; k--) {
        const char byte = static_cast<char>(bits >> (8 * k));
        add(&byte, 1);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string digest;
    for (std::uint32_t word : state_)
        for (int shift = 28; shift >= 0; shift -= 4)
            digest.push_back(kHex[(word >> shift) & 0xf]);
    return digest;
}

std::string sha256Hex(const std::string& bytes)
{
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hexDigest();
}

bool sha256OfFile(const std::string& path, std::string& digest, std::string& problem)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        problem = std::strerror(errno);
        return false;
    }
    Sha256 hash;
    char buffer[1 << 16];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        hash.add(buffer, count);
    // fread returns 0 at the end and on an error alike; without this test a file read halfway
    // would get a digest.
    if (std::ferror(file.get()) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    digest = hash.hexDigest();
    return true;
}
