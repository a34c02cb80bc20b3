#include "recording/id3_tag.h"

#include "foundation/log.h"
#include "platform/text/code_page.h"
#include "recording/id3_genres.h"
#include "recording/id3_text.h"
#include "recording/id3v2_format.h"
#include "recording/tag_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace ferlio {

namespace {

constexpr std::int64_t kID3v1Size = 128;

std::string context(const char *operation, const std::string &fileName)
{
    return std::string("TID3Tag.") + operation + "(" + fileName + ")";
}

bool refuse(const std::string &where, const std::string &why)
{
    WriteLog(where + ": " + why, true);
    return false;
}

// --- ID3v1 ---

std::string v1Field(const char *tag, std::size_t offset, std::size_t width)
{
    std::string_view bytes(tag + offset, width);
    bytes = bytes.substr(0, bytes.find('\0'));
    const auto blank = [](char c) { return c == ' ' || c == '\0'; };
    while (!bytes.empty() && blank(bytes.back()))
        bytes.remove_suffix(1);
    while (!bytes.empty() && blank(bytes.front()))
        bytes.remove_prefix(1);
    return DecodeLegacyTagText(bytes);
}

// The UTF-8 text without its last character.
std::string_view withoutLastCharacter(std::string_view utf8)
{
    std::size_t end = utf8.empty() ? 0 : utf8.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.substr(0, end);
}

void putV1Field(char *tag, std::size_t offset, std::size_t width, const std::string &text)
{
    // Cut whole characters: half of a two-byte character would read as another one.
    std::string_view kept = text;
    // Every character takes at least one byte, so no more than width of them fit.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if ((static_cast<unsigned char>(kept[i]) & 0xC0) != 0x80 && ++characters > width) {
            kept = kept.substr(0, i);
            break;
        }
    }
    std::string bytes = EncodeLegacyTagText(std::string(kept));
    while (bytes.size() > width) {
        kept = withoutLastCharacter(kept);
        bytes = EncodeLegacyTagText(std::string(kept));
    }
    std::memcpy(tag + offset, bytes.data(), bytes.size());
}

// The offset of the ID3v1 tag at the end of the file as it is now, or the file's end without one.
std::int64_t v1Offset(const platform::ScopedFd &fd, bool &found)
{
    const std::int64_t size = fd.size();
    char head[3] {};
    found =
        size >= kID3v1Size && fd.readAt(head, 3, size - kID3v1Size) == 3 && std::memcmp(head, "TAG", 3) == 0;
    return found ? size - kID3v1Size : size;
}

// --- ID3v2 ---

// The frames this class writes, in the order it writes them.
constexpr const char *kManagedFrames[] = {"TRCK", "TENC", "WXXX", "TCOP", "TOPE", "TCOM",
                                          "TCON", "COMM", "TYER", "TALB", "TPE1", "TIT2"};

std::uint8_t encodingOf(const std::string &data)
{
    return data.empty() ? 0 : static_cast<std::uint8_t>(data[0]);
}

// Where the text of a COMM frame starts, after the encoding, the language and the description.
std::size_t commentTextStart(const std::string &data, bool &described)
{
    const std::uint8_t encoding = encodingOf(data);
    const std::size_t descriptionStart = std::min<std::size_t>(4, data.size());
    const std::size_t textStart = SkipID3String(encoding, data, descriptionStart);
    described = !DecodeID3Text(encoding,
                               std::string_view(data).substr(descriptionStart, textStart - descriptionStart))
                     .empty();
    return textStart;
}

bool isManaged(const ID3v2Frame &frame)
{
    // Version 2.4 keeps the year in TDRC; it is rewritten as TYER.
    if (strcasecmp(frame.id.c_str(), "TDRC") == 0)
        return true;
    if (strcasecmp(frame.id.c_str(), "COMM") == 0) {
        // Only the comment without a description is ours; described ones belong to other programs.
        bool described = false;
        commentTextStart(frame.data, described);
        return !described;
    }
    return std::any_of(std::begin(kManagedFrames), std::end(kManagedFrames),
                       [&](const char *id) { return strcasecmp(frame.id.c_str(), id) == 0; });
}

// The frame's data with version-specific framing undone; false for compressed or encrypted frames.
bool plainFrameData(const ID3v2Header &header, const ID3v2Frame &frame, std::string &data)
{
    data = frame.data;
    const std::uint8_t format = frame.flags[1];
    if (header.major == 3) {
        if ((format & 0xC0) != 0)
            return false;
        if ((format & 0x20) != 0)
            data.erase(0, 1); // group id
        return true;
    }
    if ((format & 0x0C) != 0)
        return false;
    if ((format & 0x40) != 0)
        data.erase(0, 1);
    if ((format & 0x02) != 0 || header.unsynchronised())
        data = Resynchronise(data);
    if ((format & 0x01) != 0)
        data.erase(0, std::min<std::size_t>(4, data.size())); // data length indicator
    return true;
}

std::string textFrame(const std::string &text)
{
    std::uint8_t encoding = 0;
    const std::string bytes = EncodeID3Text(text, encoding);
    return static_cast<char>(encoding) + bytes;
}

std::string commentFrame(const std::string &text)
{
    std::uint8_t encoding = 0;
    const std::string bytes = EncodeID3Text(text, encoding);
    const std::string emptyDescription(encoding == kID3Latin1 ? 1 : 2, '\0');
    return static_cast<char>(encoding) + std::string("eng") + emptyDescription + bytes;
}

std::string urlFrame(const std::string &url)
{
    // An empty description, then the location, which is always ISO-8859-1.
    std::uint8_t encoding = 0;
    std::string bytes = EncodeID3Text(url, encoding);
    if (encoding != kID3Latin1)
        bytes = url;
    return std::string(2, '\0') + bytes;
}

// A version 2.4 frame kept in a version 2.3 tag: version 2.3 has no UTF-8, so the strings of text and
// comment frames in UTF-8 become UTF-16. Other frames are kept as they are.
std::string asVersion23(const ID3v2Frame &frame)
{
    const bool text = frame.id[0] == 'T';
    const bool comment = frame.id == "COMM" || frame.id == "USLT";
    if ((!text && !comment) || encodingOf(frame.data) != kID3Utf8)
        return frame.data;
    const std::size_t stringsStart = comment ? std::min<std::size_t>(4, frame.data.size()) : 1;
    std::string out = static_cast<char>(kID3Utf16) + frame.data.substr(1, stringsStart - 1);
    std::string_view rest = std::string_view(frame.data).substr(stringsStart);
    for (;;) {
        const std::size_t end = rest.find('\0');
        out += "\xFF\xFE" + platform::fromUtf8(rest.substr(0, end), "UTF-16LE");
        if (end == std::string_view::npos)
            return out;
        out += std::string(2, '\0');
        rest.remove_prefix(end + 1);
    }
}

// The first ten bytes of the file; true when they start an ID3v2 tag.
bool readID3v2Head(const platform::ScopedFd &fd, std::string &head)
{
    head.assign(kID3v2HeaderSize, '\0');
    return fd.readAt(head.data(), head.size(), 0) == static_cast<std::int64_t>(head.size()) &&
           head.compare(0, 3, "ID3") == 0;
}

} // namespace

void TID3Tag::clearV1()
{
    for (TID3Text *text : {&V1Title, &V1Artist, &V1Album, &V1Year, &V1Comment, &V1Genre})
        text->load("");
    v1Changed_ = false;
}

void TID3Tag::clearV2()
{
    for (TID3Text *text : {&V2Title, &V2Artist, &V2Album, &V2Year, &V2Comment, &V2Genre, &V2Composer,
                           &V2OrigArtist, &V2Copyright, &V2URL, &V2Encodedby, &V2Track})
        text->load("");
    v2Changed_ = false;
}

bool TID3Tag::ReadID3v1()
{
    clearV1();
    platform::ScopedFd fd;
    if (!OpenTagFileForReading(FileName, fd, context("ReadID3v1", FileName)))
        return false;
    bool found = false;
    const std::int64_t offset = v1Offset(fd, found);
    char tag[kID3v1Size];
    if (!found || fd.readAt(tag, sizeof tag, offset) != kID3v1Size)
        return false;
    V1Title.load(v1Field(tag, 3, 30));
    V1Artist.load(v1Field(tag, 33, 30));
    V1Album.load(v1Field(tag, 63, 30));
    V1Year.load(v1Field(tag, 93, 4));
    V1Comment.load(v1Field(tag, 97, 30));
    V1Genre.load(ID3GenreName(static_cast<unsigned char>(tag[127])));
    return true;
}

bool TID3Tag::WriteID3v1()
{
    if (!v1Changed_)
        return true;
    const std::string where = context("WriteID3v1", FileName);
    platform::ScopedFd fd;
    if (!OpenTagFileForWriting(FileName, fd, where))
        return false;
    // Found anew each time: an ID3v2 edit since the last read moves the end of the file.
    bool found = false;
    const std::int64_t offset = v1Offset(fd, found);
    char tag[kID3v1Size] {};
    std::memcpy(tag, "TAG", 3);
    putV1Field(tag, 3, 30, V1Title);
    putV1Field(tag, 33, 30, V1Artist);
    putV1Field(tag, 63, 30, V1Album);
    putV1Field(tag, 93, 4, V1Year);
    putV1Field(tag, 97, 30, V1Comment);
    tag[127] = static_cast<char>(ID3GenreNumber(V1Genre.str()));
    if (!fd.writeAt(tag, sizeof tag, offset))
        return refuse(where, std::strerror(errno));
    v1Changed_ = false;
    return true;
}

bool TID3Tag::DeleteID3v1()
{
    const std::string where = context("DeleteID3v1", FileName);
    platform::ScopedFd fd;
    if (!OpenTagFileForWriting(FileName, fd, where))
        return false;
    bool found = false;
    const std::int64_t offset = v1Offset(fd, found);
    if (!found)
        return true;
    if (::ftruncate(fd.get(), offset) != 0)
        return refuse(where, std::strerror(errno));
    v1Changed_ = true;
    return true;
}

bool TID3Tag::ReadID3v2()
{
    clearV2();
    const std::string where = context("ReadID3v2", FileName);
    platform::ScopedFd fd;
    if (!OpenTagFileForReading(FileName, fd, where))
        return false;
    std::string head;
    if (!readID3v2Head(fd, head))
        return false;
    const auto header = ParseID3v2Header(head);
    if (!header)
        return refuse(where, "the tag size is damaged");
    if (header->major != 3 && header->major != 4)
        return refuse(where, "ID3v2." + std::to_string(header->major) + " is not supported");
    const std::int64_t fileSize = fd.size();
    std::string body(static_cast<std::size_t>(std::min<std::int64_t>(header->size, fileSize - 10)), '\0');
    if (fd.readAt(body.data(), body.size(), kID3v2HeaderSize) != static_cast<std::int64_t>(body.size()))
        return refuse(where, std::strerror(errno));
    if (header->major == 3 && header->unsynchronised())
        body = Resynchronise(body);

    // The comment is the first one without a description, else the first one.
    bool haveComment = false;
    bool haveUndescribedComment = false;
    for (const ID3v2Frame &frame : ParseID3v2Frames(*header, body)) {
        std::string data;
        if (!plainFrameData(*header, frame, data) || data.empty())
            continue;
        const std::uint8_t encoding = encodingOf(data);
        const char *id = frame.id.c_str();
        if (strcasecmp(id, "COMM") == 0) {
            bool described = false;
            const std::size_t textStart = commentTextStart(data, described);
            if ((!described && !haveUndescribedComment) || !haveComment)
                V2Comment.load(DecodeID3Text(encoding, std::string_view(data).substr(textStart)));
            haveComment = true;
            haveUndescribedComment = haveUndescribedComment || !described;
            continue;
        }
        if (strcasecmp(id, "WXXX") == 0) {
            // Older writers put the location right after the encoding byte, with no description.
            const bool bare = encoding == kID3Latin1 && data.find('\0', 1) == std::string::npos;
            const std::size_t urlStart = bare ? 1 : SkipID3String(encoding, data, 1);
            V2URL.load(DecodeID3Text(kID3Latin1, std::string_view(data).substr(urlStart)));
            continue;
        }
        const std::pair<const char *, TID3Text *> textFrames[] = {
            {"TRCK", &V2Track},    {"TENC", &V2Encodedby}, {"TCOP", &V2Copyright}, {"TOPE", &V2OrigArtist},
            {"TCOM", &V2Composer}, {"TCON", &V2Genre},     {"TYER", &V2Year},      {"TDRC", &V2Year},
            {"TALB", &V2Album},    {"TPE1", &V2Artist},    {"TIT2", &V2Title},
        };
        for (const auto &[frameId, text] : textFrames) {
            if (strcasecmp(id, frameId) == 0)
                text->load(DecodeID3Text(encoding, std::string_view(data).substr(1)));
        }
    }
    return true;
}

bool TID3Tag::WriteID3v2()
{
    if (!v2Changed_)
        return true;
    const std::string where = context("WriteID3v2", FileName);
    platform::ScopedFd fd;
    if (!OpenTagFileForWriting(FileName, fd, where))
        return false;
    // A version 2 tag may not reach into the version 1 tag at the end: rewriting it would drop that.
    bool hasV1 = false;
    const std::int64_t fileSize = v1Offset(fd, hasV1);
    std::string head;
    const bool tagged = readID3v2Head(fd, head);
    std::uint32_t oldSize = 0;
    std::string kept;
    if (tagged) {
        // Rewriting a tag this class cannot fully parse would destroy what it holds.
        const auto header = ParseID3v2Header(head);
        if (!header || header->totalSize() > fileSize)
            return refuse(where, "the tag size is damaged");
        if ((header->major != 3 && header->major != 4) || header->unsynchronised() ||
            header->extendedHeader() || header->footer())
            return refuse(where, "the existing tag's version or layout is not supported");
        std::string body(header->size, '\0');
        if (fd.readAt(body.data(), body.size(), kID3v2HeaderSize) != static_cast<std::int64_t>(body.size()))
            return refuse(where, std::strerror(errno));
        for (const ID3v2Frame &frame : ParseID3v2Frames(*header, body)) {
            if (isManaged(frame))
                continue;
            if (header->major == 4 && (frame.flags[0] != 0 || frame.flags[1] != 0))
                return refuse(where, "frame " + frame.id + " has version 2.4 flags");
            kept +=
                EncodeID3v2Frame(frame.id, frame.flags, header->major == 4 ? asVersion23(frame) : frame.data);
        }
        oldSize = header->size;
    }

    const std::uint8_t noFlags[2] {};
    const std::pair<const char *, std::string> frames[] = {
        {"TRCK", textFrame(V2Track)},     {"TENC", textFrame(V2Encodedby)},  {"WXXX", urlFrame(V2URL)},
        {"TCOP", textFrame(V2Copyright)}, {"TOPE", textFrame(V2OrigArtist)}, {"TCOM", textFrame(V2Composer)},
        {"TCON", textFrame(V2Genre)},     {"COMM", commentFrame(V2Comment)}, {"TYER", textFrame(V2Year)},
        {"TALB", textFrame(V2Album)},     {"TPE1", textFrame(V2Artist)},     {"TIT2", textFrame(V2Title)},
    };
    std::string content;
    for (const auto &[id, data] : frames)
        content += EncodeID3v2Frame(id, noFlags, data);
    content += kept;
    const std::size_t needed = kID3v2HeaderSize + content.size();
    if (needed > kID3v2MaxSize)
        return refuse(where, "the tag would be too large");
    const bool inPlace = tagged && oldSize >= needed;
    const std::uint32_t size = inPlace ? oldSize : static_cast<std::uint32_t>(needed);
    std::string area = "ID3\x03" + std::string(2, '\0') + EncodeSynchsafe(size) + content;
    area.resize(size + kID3v2HeaderSize, '\0');
    if (inPlace) {
        if (!fd.writeAt(area.data(), area.size(), 0))
            return refuse(where, std::strerror(errno));
    } else if (!ReplaceFileHead(FileName, fd, area, tagged ? oldSize + kID3v2HeaderSize : 0, where)) {
        return false;
    }
    v2Changed_ = false;
    return true;
}

bool TID3Tag::DeleteID3v2()
{
    const std::string where = context("DeleteID3v2", FileName);
    platform::ScopedFd fd;
    if (!OpenTagFileForWriting(FileName, fd, where))
        return false;
    std::string head;
    if (!readID3v2Head(fd, head))
        return true;
    const auto header = ParseID3v2Header(head);
    bool hasV1 = false;
    if (!header || header->totalSize() > v1Offset(fd, hasV1))
        return refuse(where, "the tag size is damaged");
    if (!ReplaceFileHead(FileName, fd, "", header->totalSize(), where))
        return false;
    v2Changed_ = true;
    return true;
}

} // namespace ferlio
