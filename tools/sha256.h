// SHA-256, for the checksum of the training file that a saved network
// records.
#ifndef MLPTRAIN_TOOLS_SHA256_H
#define MLPTRAIN_TOOLS_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4), for the checksum of a training file that a saved
// network records: the 64 lower-case hexadecimal digits sha256sum prints.
class Sha256 {
public:
    Sha256();
    void add(const char* bytes, std::size_t count);
    // The digest of what was added; the object is spent.
    std::string hexDigest();

private:
    void compress(const unsigned char* block);

    std::uint32_t state_[8];
    unsigned char block_[64];
    std::size_t filled_ = 0;      // bytes of block_ held
    std::uint64_t length_ = 0;    // bytes added in all
};

std::string sha256Hex(const std::string& bytes);

// The digest of the file's bytes; false, with the system's reason, when it
// cannot be read.
bool sha256OfFile(const std::string& path, std::string& digest, std::string& problem);

#endif
