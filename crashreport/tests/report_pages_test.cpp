// The rich-text pages of the detailed dialog, line by line: which part of a line gets which colour of
// the report's colour table, and that the text itself stays as it stands.

#include "crashreport/dialogs/report_pages.h"

#include <QTextDocument>
#include <gtest/gtest.h>

#include <functional>

namespace crashtrap {
namespace {

// The colour (and "bold", "marked") of the piece of `html` that shows `text`.
std::string look(const std::string &html, const std::string &text)
{
    std::string escaped;
    // The pages write a space as &nbsp; and < as &lt;, so the wanted text is put into the same
    // form or the search would miss it.
    for (char c : text)
        escaped += c == ' ' ? std::string("&nbsp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    // The first match counts, so a part that occurs twice in a line is judged by its first place.
    const auto at = html.find(escaped);
    if (at == std::string::npos)
        return "missing";
    // The nearest span opened before the text gives its style. The text may be just a piece of
    // what that span holds.
    const auto open = html.rfind("<span style=\"", at);
    const auto close = html.find("\">", open);
    // 13 is the length of the opening <span style=" that was searched for, so the style starts
    // right after the quote.
    std::string style = html.substr(open + 13, close - open - 13);
    // Relies on the style starting with "color:", six characters, followed by seven for the
    // colour: "color:#a00000;font-weight:bold" gives "#a00000", and the bold is added below.
    std::string out = style.substr(6, 7);
    if (style.find("font-weight:bold") != std::string::npos)
        out += " bold";
    if (style.find("background-color") != std::string::npos)
        out += " marked";
    return out;
}

TEST(ReportPagesTest, EachPartOfALineGetsItsColour)
{
    struct Case {
        const char *page;
        // Holding the converter in the row lets one loop test both pages.
        std::function<std::string(const std::string &)> toHtml;
        std::string line, part, expected;
    };
    // A line is repeated with different parts, because its address, instruction and remark each
    // have their own colour. On the line marked as the exception, the instruction also changes
    // from blue to red and gets a background.
    const Case cases[] = {
        {"assembler", AssemblerToHtml, "Assembler Information:", "Assembler Information:", "#282828 bold"},
        {"assembler", AssemblerToHtml, "; TPlayer.Play(Line=120 - Offset=2)", "; TPlayer.Play",
         "#505050 bold"},
        {"assembler", AssemblerToHtml, "00005555555A1B2A  mov eax, 1       ; 'x'", "00005555555A1B2A",
         "#a00000"},
        {"assembler", AssemblerToHtml, "00005555555A1B2A  mov eax, 1       ; 'x'", "mov eax, 1",
         "#0000a0 bold"},
        {"assembler", AssemblerToHtml, "00005555555A1B2A  mov eax, 1       ; 'x'", "; 'x'", "#006400"},
        {"assembler", AssemblerToHtml, "00005555555A1B2C  mov [rax], edx   ; <-- EXCEPTION", "mov [rax], edx",
         "#a00000 bold marked"},
        {"assembler", AssemblerToHtml, "00005555555A1B2C  mov [rax], edx   ; <-- EXCEPTION", "<-- EXCEPTION",
         "#006400 bold marked"},
        {"cpu", CpuToHtml, "Registers:", "Registers:", "#282828 bold"},
        {"cpu", CpuToHtml, "RAX: 0000000000000001   RDI: 00007FFC12345678", "RDI:", "#282828 bold"},
        {"cpu", CpuToHtml, "RAX: 0000000000000001   RDI: 00007FFC12345678", "00007FFC12345678", "#000000"},
        {"cpu", CpuToHtml, "Stack:                            Memory:", "Memory:", "#282828 bold"},
        {"cpu", CpuToHtml, "00007FFC00000000: 0000000000000002   00005555555A1B2C: 89 10 C3",
         "00007FFC00000000: 0000000000000002", "#0000a0"},
        {"cpu", CpuToHtml, "00007FFC00000000: 0000000000000002   00005555555A1B2C: 89 10 C3",
         "00005555555A1B2C: 89 10 C3", "#a00000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + ": " + c.line + " / " + c.part);
        // Converters receive lines ended by CR LF, as the report has them.
        const std::string html = c.toHtml(c.line + "\r\n");
        EXPECT_EQ(look(html, c.part), c.expected) << html;
        QTextDocument document;
        document.setHtml(QString::fromStdString(html));
        // Reading the page back as plain text undoes the escapes. Non-breaking spaces become
        // ordinary ones again, and what remains must equal the line, so colouring neither loses
        // nor adds a character.
        EXPECT_EQ(document.toPlainText().trimmed().replace(QChar(0xA0), ' ').toStdString(), c.line);
    }
}

} // namespace
} // namespace crashtrap
