#include "disk/boot_code.h"

#include <algorithm>
#include <string_view>

#include "base/byte_order.h"

namespace disk {
namespace {

// A small real-mode loader. The firmware loads it at 0000:7C00 with the
// boot drive in DL; it moves itself to 0000:0600, finds the active entry of
// the partition table, reads that partition's first sector to 0000:7C00
// (INT 13h extended read by LBA, and the entry's CHS address when the BIOS
// has no extensions) and jumps there with DS:SI on the entry. On failure it
// prints one of the three messages through INT 10h and halts; the messages
// are found through the offset bytes at 0x1B5, as 0x0700 + byte (1: invalid
// partition table, 2: error loading, 3: missing operating system).
// clang-format off
constexpr std::uint8_t kLoader[] = {
    0xFA,                                 // 00 cli
    0x31, 0xC0,                           // 01 xor ax, ax
    0x8E, 0xD0,                           // 03 mov ss, ax
    0xBC, 0x00, 0x7C,                     // 05 mov sp, 7C00h
    0x8E, 0xD8,                           // 08 mov ds, ax
    0x8E, 0xC0,                           // 0A mov es, ax
    0xFB,                                 // 0C sti
    0xFC,                                 // 0D cld
    0xBE, 0x00, 0x7C,                     // 0E mov si, 7C00h             ; move the sector
    0xBF, 0x00, 0x06,                     // 11 mov di, 0600h             ; out of the way
    0xB9, 0x00, 0x01,                     // 14 mov cx, 256
    0xF3, 0xA5,                           // 17 rep movsw
    0xEA, 0x1E, 0x06, 0x00, 0x00,         // 19 jmp 0000:061E             ; on at 1E, moved
    0xBD, 0xBE, 0x07,                     // 1E mov bp, 07BEh             ; first entry
    0xB9, 0x04, 0x00,                     // 21 mov cx, 4
    0x80, 0x7E, 0x00, 0x80,               // 24 cmp byte [bp], 80h        ; active?
    0x74, 0x0A,                           // 28 je 34
    0x83, 0xC5, 0x10,                     // 2A add bp, 16
    0xE2, 0xF5,                           // 2D loop 24
    0xA0, 0xB5, 0x07,                     // 2F mov al, [07B5h]           ; message 1
    0xEB, 0x42,                           // 32 jmp 76
    0x66, 0x6A, 0x00,                     // 34 push dword 0              ; LBA bits 32-63
    0x66, 0xFF, 0x76, 0x08,               // 37 push dword [bp+8]         ; LBA bits 0-31
    0x6A, 0x00,                           // 3B push 0                    ; buffer segment
    0x68, 0x00, 0x7C,                     // 3D push 7C00h                ; buffer offset
    0x6A, 0x01,                           // 40 push 1                    ; one sector
    0x6A, 0x10,                           // 42 push 10h                  ; packet size
    0x89, 0xE6,                           // 44 mov si, sp
    0xB4, 0x42,                           // 46 mov ah, 42h               ; extended read
    0xCD, 0x13,                           // 48 int 13h
    0x83, 0xC4, 0x10,                     // 4A add sp, 16
    0x73, 0x10,                           // 4D jnc 5F
    0xB8, 0x01, 0x02,                     // 4F mov ax, 0201h             ; CHS read, one sector
    0xBB, 0x00, 0x7C,                     // 52 mov bx, 7C00h
    0x8A, 0x76, 0x01,                     // 55 mov dh, [bp+1]            ; head
    0x8B, 0x4E, 0x02,                     // 58 mov cx, [bp+2]            ; sector, cylinder
    0xCD, 0x13,                           // 5B int 13h
    0x72, 0x0F,                           // 5D jc 6E
    0x81, 0x3E, 0xFE, 0x7D, 0x55, 0xAA,   // 5F cmp word [7DFEh], AA55h
    0x75, 0x0C,                           // 65 jne 73
    0x89, 0xEE,                           // 67 mov si, bp
    0xEA, 0x00, 0x7C, 0x00, 0x00,         // 69 jmp 0000:7C00
    0xA0, 0xB6, 0x07,                     // 6E mov al, [07B6h]           ; message 2
    0xEB, 0x03,                           // 71 jmp 76
    0xA0, 0xB7, 0x07,                     // 73 mov al, [07B7h]           ; message 3
    0xB4, 0x07,                           // 76 mov ah, 07h
    0x89, 0xC6,                           // 78 mov si, ax
    0xAC,                                 // 7A lodsb
    0x84, 0xC0,                           // 7B test al, al
    0x74, 0x09,                           // 7D jz 88
    0xB4, 0x0E,                           // 7F mov ah, 0Eh               ; teletype output
    0xBB, 0x07, 0x00,                     // 81 mov bx, 0007h
    0xCD, 0x10,                           // 84 int 10h
    0xEB, 0xF2,                           // 86 jmp 7A
    0xF4,                                 // 88 hlt
    0xEB, 0xFD,                           // 89 jmp 88
};
// clang-format on
static_assert(sizeof(kLoader) <= mbr::kInvalidTableMessage, "the loader runs into its messages");

struct Message {
    std::size_t offset;
    std::string_view text;
};

constexpr Message kMessages[] = {
    {mbr::kInvalidTableMessage, "Invalid partition table"},
    {mbr::kLoadErrorMessage, "Error loading operating system"},
    {mbr::kMissingSystemMessage, "Missing operating system"},
};
static_assert(mbr::kMissingSystemMessage + sizeof("Missing operating system") <=
              mbr::kBootCodeBytes);

}  // namespace

BootSector LegacyBootSector() {
    BootSector sector{};
    std::copy(std::begin(kLoader), std::end(kLoader), sector.begin());
    for (std::size_t i = 0; i < std::size(kMessages); ++i) {
        const Message& message = kMessages[i];
        std::copy(message.text.begin(), message.text.end(), sector.begin() + message.offset);
        // The loader finds each message at 0x0700 + this byte, 0x0600 being its own start.
        sector[mbr::kMessageOffsetBytes + i] = static_cast<std::uint8_t>(message.offset);
    }
    base::PutLe32(&sector[mbr::kDiskSignature], mbr::kLegacyDiskSignature);
    sector[mbr::kBootSignature] = mbr::kBootSignature0;
    sector[mbr::kBootSignature + 1] = mbr::kBootSignature1;
    return sector;
}

}  // namespace disk
