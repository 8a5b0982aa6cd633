// The header page (page 0). Layout:
//
//   0x00  00 01 00 00
//   0x04  "Standard Jet DB\0" (ACE files: "Standard ACE DB\0")
//   0x14  uint8 version: 0 Jet 3, 1 Jet 4, 2 / 3 / 5 / 6 ACE (Access 2007,
//         2010, 2016, 2019); Jet 3 pages are 2048 bytes (see Layout.h)
//   0x18  128 bytes XOR-masked with an RC4 keystream (key C7 DA 39 6B); inside:
//   0x3C  uint16 code page
//   0x3E  uint32 database key; non-zero means every page is encoded
//   0x42  40 bytes password (UCS-2), XORed again with the creation day
//         (the integral part of the creation date as a repeated int32), so an
//         empty password is stored as that mask
//   0x6E  uint16 sort order (locale id), 0x71 uint8 its version
//   0x72  double creation date
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "db/DateTime.h"
#include "jet/Format.h"

namespace jet {

class PageFile;

struct Header {
    uint8_t Version = 0;
    uint16_t CodePage = 0;
    uint32_t DatabaseKey = 0;
    std::string Password;  // empty when none
    uint16_t SortOrder = 0;
    uint8_t SortVersion = 0;
    TDateTime CreationDate = 0;

    // ACE (.accdb, Access 2007 and later) rather than Jet 4 (.mdb).
    bool IsAce() const { return Version >= format::kVersionAce2007; }
    // Jet 3 (Access 97): 2048-byte pages, text in the code page.
    bool IsJet3() const { return Version == format::kVersionJet3; }

    // The leading bytes that tell a Jet 3, Jet 4 or ACE file (magic, format
    // id, version) from a foreign one.
    static constexpr size_t kIdentityBytes = 0x18;
    static bool IsRecognized(const uint8_t* head, size_t size);

    // Decodes page 0. Refuses with "Unrecognized database format 'PATH'." a
    // file that is neither a Jet 3, a Jet 4 nor an ACE database. Jet 3 keeps
    // its sort order at 0x3A, no creation date and a plain 20-byte password.
    static Header Decode(const ByteView& page0, const std::string& path);
    // Decode, then refuse what we cannot open safely: an encrypted ACE
    // file, a password ("Not a valid password.") and an encoded database.
    static Header Open(PageFile& file);

    // Page 0 with the masked area decoded (for tests and tools) and masked
    // again (for a writer that changed a field).
    static std::vector<uint8_t> Unmask(const ByteView& page0);
    static void Mask(std::vector<uint8_t>& page0);
};

}  // namespace jet
