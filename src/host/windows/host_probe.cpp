// The Windows side of the Windows program's tests (tests/host), run under Wine:
//   quillomar_host_probe resources <program.exe> <out.json>
//     reads the program's version resource with the Windows API (GetFileVersionInfoW and
//     VerQueryValueW), the images of its icon group 101 and its manifest;
//   quillomar_host_probe utf8 <in.txt> <out.txt>
//     converts texts with the program's WideToUtf8: each input line is the text's UTF-16 code
//     units in hexadecimal separated by blanks ("none" for no text), each output line the
//     UTF-8 bytes in hexadecimal.
#include "host_main.h"
#include "recording_engine.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quillomar::host::jsonString;

// The cast relies on wide characters being UTF-16 units on Windows. A null pointer is passed on as
// it is.
std::string utf8(const wchar_t *text)
{
    return quillomar::host::WideToUtf8(reinterpret_cast<const char16_t *>(text));
}

std::string versionNumber(DWORD high, DWORD low)
{
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) + "."
        + std::to_string(LOWORD(low));
}

// Builds a JSON value by hand: "null" if the file has no readable version resource, else an
// object. The pointers that VerQueryValueW returns lie inside the data buffer, so they are good
// only while it lives.
std::string versionResource(const wchar_t *program)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &handle);
    if (size == 0)
        return "null";
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(program, 0, size, data.data()))
        return "null";
    std::string out = "{";
    void *value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
        // The closing comma belongs to this optional part, so the object stays valid JSON when the
        // fixed block is absent.
        out += "\"fileVersion\":" + jsonString(versionNumber(fixed->dwFileVersionMS, fixed->dwFileVersionLS))
            + ",\"productVersion\":" + jsonString(versionNumber(fixed->dwProductVersionMS, fixed->dwProductVersionLS))
            + ",";
    }
    out += "\"translations\":[";
    std::wstring block;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
        const auto *pairs = static_cast<const WORD *>(value);
        // The length is in bytes and each translation is two words, language then code page. Four
        // bytes make one pair, and a single word left at the end is ignored.
        for (UINT index = 0; index + 1 < length / sizeof(WORD); index += 2) {
            out += std::string(index ? "," : "") + "[" + std::to_string(pairs[index]) + ","
                + std::to_string(pairs[index + 1]) + "]";
            // Only the first translation chooses the string block. The pair 0x0409 and 0x04b0 is
            // listed as [1033,1200] and names the block "040904b0", eight hexadecimal digits with
            // leading zeros.
            if (index == 0) {
                wchar_t name[16];
                std::swprintf(name, 16, L"%04x%04x", pairs[0], pairs[1]);
                block = name;
            }
        }
    }
    out += "],\"strings\":{";
    const wchar_t *names[] = {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"};
    // A flag rather than the loop position decides the comma, because absent or empty strings are
    // skipped.
    bool first = true;
    for (const wchar_t *name : names) {
        const std::wstring path = L"\\StringFileInfo\\" + block + L"\\" + name;
        if (!VerQueryValueW(data.data(), path.c_str(), &value, &length) || length == 0)
            continue;
        out += std::string(first ? "" : ",") + jsonString(utf8(name)) + ":"
            + jsonString(utf8(static_cast<const wchar_t *>(value)));
        first = false;
    }
    return out + "}}";
}

// A view of bytes inside a loaded module, not a copy: it is valid until the module is freed and
// needs no release of its own. Null data means the resource was not found.
struct Resource {
    const unsigned char *data = nullptr;
    DWORD size = 0;
};

Resource findResource(HMODULE module, const wchar_t *name, const wchar_t *type)
{
    const HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    const HGLOBAL loaded = LoadResource(module, found);
    return {static_cast<const unsigned char *>(LockResource(loaded)), SizeofResource(module, found)};
}

#pragma pack(push, 2)
// One record of the icon group as it lies in the resource. Packing to two bytes keeps it at 14
// bytes; natural alignment would pad it to 16, and every record after the first would be read from
// the wrong place.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Lists the images of the group as a JSON array, following each record's id to the image resource
// itself. The group starts with a header of six bytes, whose last word is the number of records.
std::string iconGroup(HMODULE module)
{
    const Resource group = findResource(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    if (!group.data || group.size < 6)
        return "null";
    const WORD count = *reinterpret_cast<const WORD *>(group.data + 4);
    const auto *entries = reinterpret_cast<const GroupIconEntry *>(group.data + 6);
    std::string out = "[";
    // Stops at the stated count or at the end of the resource, whichever comes first: two records
    // need 6 + 28 = 34 bytes, so with 33 only the first is read.
    for (WORD index = 0; index < count && 6 + (index + 1) * sizeof(GroupIconEntry) <= group.size; ++index) {
        const GroupIconEntry &entry = entries[index];
        const Resource image = findResource(module, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)); // RT_ICON
        // Kept, with zero sizes, when the record's image is absent or fits neither format, so that
        // the output still has one element for each record read.
        std::string format = "missing";
        long width = 0;
        long height = 0;
        int bits = 0;
        if (image.data && image.size >= 24 && std::string(reinterpret_cast<const char *>(image.data) + 1, 3) == "PNG") {
            format = "png";
            // PNG stores its numbers with the highest byte first, unlike the processor: 00 00 01
            // 00 is 256.
            const auto bigEndian = [&](int at) {
                return long(image.data[at]) << 24 | long(image.data[at + 1]) << 16 | long(image.data[at + 2]) << 8
                    | long(image.data[at + 3]);
            };
            width = bigEndian(16);
            height = bigEndian(20);
            bits = image.data[24] * (image.data[25] == 6 ? 4 : 1); // bit depth times channels of RGBA
        } else if (image.data && image.size >= sizeof(BITMAPINFOHEADER)) {
            const auto *header = reinterpret_cast<const BITMAPINFOHEADER *>(image.data);
            format = "bmp";
            width = header->biWidth;
            // An icon bitmap's header counts the colour rows and the mask rows together, so an
            // image 32 pixels high says 64.
            height = header->biHeight / 2;
            bits = header->biBitCount;
        }
        out += std::string(index ? "," : "") + "{\"format\":" + jsonString(format) + ",\"width\":" + std::to_string(width)
            + ",\"height\":" + std::to_string(height) + ",\"bits\":" + std::to_string(bits)
            + ",\"groupBits\":" + std::to_string(entry.bitCount) + "}";
    }
    return out + "]";
}

std::string manifest(HMODULE module)
{
    const Resource text = findResource(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    if (!text.data)
        return "null";
    // The length is given because resource text has no closing null character to rely on.
    return jsonString(std::string(reinterpret_cast<const char *>(text.data), text.size));
}

int resources(const wchar_t *program, const wchar_t *outPath)
{
    std::string out = "{\"version\":" + versionResource(program);
    // Loaded as data, so none of the program's code runs. If this fails, the output still has the
    // version but lacks the other members.
    const HMODULE module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module) {
        out += ",\"icons\":" + iconGroup(module) + ",\"manifest\":" + manifest(module);
        // Asks Windows itself to build a 32 by 32 icon from the group, which tests more than the
        // parsing above. Like the two readers, it must run before FreeLibrary.
        out += ",\"iconLoads\":" + std::string(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0) ? "true" : "false");
        FreeLibrary(module);
    }
    out += "}\n";
    std::ofstream(std::filesystem::path(outPath), std::ios::binary) << out;
    return 0;
}

int utf8Table(const wchar_t *inPath, const wchar_t *outPath)
{
    // Binary mode leaves line ends alone, so input lines must end in a bare line feed: a carriage
    // return would keep "none" from matching.
    std::ifstream in(std::filesystem::path(inPath), std::ios::binary);
    std::ofstream out(std::filesystem::path(outPath), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::string converted;
        // Separates a null pointer from an empty text, which an empty line stands for.
        if (line == "none") {
            converted = quillomar::host::WideToUtf8(nullptr);
        } else {
            std::u16string text;
            std::istringstream units(line);
            unsigned unit = 0;
            // Reads units until the blanks and digits run out. The line "48 e9" gives two units
            // and the output "48c3a9"; a character beyond 16 bits is written as its two
            // surrogates. A zero unit ends the text early, since only a pointer is passed on.
            while (units >> std::hex >> unit)
                text += char16_t(unit);
            converted = quillomar::host::WideToUtf8(text.c_str());
        }
        char hex[4];
        for (const char c : converted) {
            // Going through unsigned char keeps bytes from 0x80 up at two digits; a signed char
            // would be extended and c3 would become ffffffc3.
            std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<unsigned char>(c)));
            out << hex;
        }
        out << '\n';
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    // The count includes the program's own name, so each mode takes exactly two paths. Anything
    // else prints the usage and returns 2.
    if (argc == 4 && std::wstring(argv[1]) == L"resources")
        return resources(argv[2], argv[3]);
    if (argc == 4 && std::wstring(argv[1]) == L"utf8")
        return utf8Table(argv[2], argv[3]);
    std::fputs("usage: quillomar_host_probe resources <program.exe> <out.json> | utf8 <in.txt> <out.txt>\n", stderr);
    return 2;
}
