#pragma once

// TLogFile: the report log file, the text reports one after the other, each followed by four CR LF
// pairs (three when the report itself ends with one). It is read once when the object is made; a chunk
// between separators is a report only when it holds a table (a line of dashes over a "|" row), so damaged
// or foreign content is dropped on reading. Line ends are normalised to CR LF.
//
// Save replaces the file as a whole (a new file written beside it, then renamed), so an interruption
// never loses the reports stored before. A file that cannot be read or written, or one larger than
// kLogFileLimit (not a log this program wrote), throws ELogFileError and is left untouched.
// Report indexes out of range give empty texts and change nothing. One object belongs to one thread.

#include "crashreport/report/report_sections.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace crashtrap {

class ELogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kLogFileLimit = 64u << 20;

class TLogFile {
public:
    // The name passes through MakeWritableLocation: a place that cannot be written moves to the per-user
    // fallback folder.
    TLogFile(std::string fileName, bool readOnly);

    const std::string &FileName() const { return fileName_; }
    int Count() const { return static_cast<int>(reports_.size()); }
    const std::string &Report(int index) const;

    // Keeps at most `maximum` reports (the oldest go first); -1 keeps all. 0 counts as 1.
    void Add(std::string_view report, int maximum);
    void Save();
    std::string Text() const;

    // The index of the last report holding any of the items with its paired value, -1 when none.
    int Find(const std::vector<std::string> &itemIds, const std::vector<std::string> &values) const;
    std::string ItemValue(std::string_view itemId, int index) const;
    // Replaces the item's value, or inserts the item after the last item of its group; false when the
    // report or the group is missing.
    bool SetItemValue(std::string_view itemId, std::string_view value, int index, std::string_view label);

    TReportSections Sections(int index) const;
    std::string GeneralText(int index) const;
    std::string CallStackText(int index) const;
    std::string ModulesText(int index) const;
    std::string ProcessesText(int index) const;
    std::string AssemblerText(int index) const;
    std::string CPUText(int index) const;
    std::string ReproduceText(int index) const;

    std::string ReportXml(int index) const;
    std::string XmlText() const;
    void SaveAsXml(const std::string &fileName) const;

    // When not empty, Base64-encoded names in call-stack rows are decoded in the XML.
    std::string NameDecoding;
    // The title of the General group that holds the reproduce text.
    std::string ReproduceTitle = "Request";

private:
    void load(std::string content);
    bool valid(int index) const { return index >= 0 && index < Count(); }

    std::string fileName_;
    bool readOnly_;
    std::vector<std::string> reports_; // each ends with three CR LF pairs
};

} // namespace crashtrap
