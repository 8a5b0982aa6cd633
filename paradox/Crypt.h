// Password-protected Paradox tables.
//
// A protected table stores a 32-bit key in its header instead of the password
// (TableHeader::Encryption: the u32 at 0x25 in version 3.x tables; from
// version 4 on 0x25 holds a marker and the key is the u32 at 0x5C).
// The key is a checksum of the password, so a password can be verified, and it
// is also what the blocks are enciphered with; the password itself is not
// needed to decipher. That is why a reader must insist on the password before
// it deciphers anything.
//
// Cipher: every 256-byte chunk is enciphered on its own, with a byte
// permutation and three table look-ups, keyed by four bytes (a, b, c, d):
//   data blocks of a .DB/.PX/.Xnn: a, b = the key's two low bytes, c = the
//     chunk's number inside the block, d = the block number (from 1) mod 256;
//   the .MB file: every 256-byte chunk from the start of the file, with
//     a, b = the key's two low bytes, c = a + 1, d = b + 1.
// The table header is never enciphered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace paradox {

inline constexpr size_t kCryptChunk = 256;

// The checksum that a table protected with `password` stores as its key.
// `password` holds the bytes as typed, in the table's code page; an empty
// password gives 0.
uint32_t PasswordChecksum(const std::string& password);

// Asked for the password of a protected table (its name given); returns
// nothing when the user gives none.
using TPasswordCallback = std::function<std::optional<std::string>(const std::string& table)>;

// Deciphers the blocks of one protected table once its password is known.
class TTableCipher {
  public:
    explicit TTableCipher(uint32_t key) : FKey(key) {}

    // Finds the password of `table` for `key`, as the Borland engine's session
    // did: the passwords already `known` are tried first without asking; then
    // `ask` is asked, again after each wrong answer, until a password fits or
    // none is given (an answer given again right after it was refused ends
    // the asking too: its source has no other). A password asked for that
    // fits is added to `known`, so that later tables it fits open without
    // asking. Throws an Exception naming the table when no password fits;
    // the password is never repeated in the message.
    static TTableCipher Unlock(const std::string& table, uint32_t key, const TPasswordCallback& ask,
                               std::vector<std::string>* known = nullptr);

    bool Accepts(const std::string& password) const;

    // In place. `size` must be a multiple of 256 (every Paradox block size
    // is); `blockNumber` counts from 1 as the block chain does.
    void DecryptDataBlock(uint8_t* block, size_t size, uint32_t blockNumber) const;
    void EncryptDataBlock(uint8_t* block, size_t size, uint32_t blockNumber) const;

    // In place over bytes of the .MB file that start at a multiple of 256 from
    // the start of the file; `size` must be a multiple of 256.
    void DecryptBlobFile(uint8_t* data, size_t size) const;
    void EncryptBlobFile(uint8_t* data, size_t size) const;

    uint32_t Key() const { return FKey; }

  private:
    uint32_t FKey;
};

}  // namespace paradox
