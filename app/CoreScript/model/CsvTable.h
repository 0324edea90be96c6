#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

using CsvRecord = std::vector<std::string>;

// The comma-separated dialect of the laboratory's data files. Fields keep their enclosure
// characters: a quoted field holds its quotes and any separators between them. A quoted field
// may span record ends; its lines are joined with nothing between them. Records end at CR, and
// also at LF and CR LF, so that files written on any system read the same.
class CsvTable {
public:
    // The trimming helpers of the dialect. The token list is tested through its comma-joined
    // text, so a comma is always trimmed as well.
    static std::string trim(std::string_view text, const std::vector<std::string>* tokens = nullptr);
    static std::string trimLeft(std::string_view text, const std::vector<std::string>* tokens = nullptr);
    static std::string trimRight(std::string_view text, const std::vector<std::string>* tokens = nullptr);
    // Non-overlapping occurrences of a non-empty token between start and end (0: the end of
    // the text), left to right; 0 for an empty token.
    static size_t count(std::string_view text, std::string_view token, size_t start = 0, size_t end = 0);

    const std::string& fieldSeparator() const { return m_fieldSeparator; }
    void setFieldSeparator(std::string value) { m_fieldSeparator = std::move(value); }
    const std::string& fieldEnclosureToken() const { return m_enclosure; }
    void setFieldEnclosureToken(std::string value) { m_enclosure = std::move(value); }
    const std::string& recordsetDelimiter() const { return m_recordDelimiter; }
    void setRecordsetDelimiter(std::string value) { m_recordDelimiter = std::move(value); }
    bool embeddedHeader() const { return m_embeddedHeader; }
    void setEmbeddedHeader(bool value) { m_embeddedHeader = value; }
    bool headerOverwrite() const { return m_headerOverwrite; }
    void setHeaderOverwrite(bool value) { m_headerOverwrite = value; }

    const CsvRecord& header() const { return m_header; }
    // Stored when no header is embedded and none is held, or when overwriting is allowed.
    void setHeader(CsvRecord header);
    bool headerHasValues() const { return !m_header.empty(); }

    std::vector<CsvRecord>& records() { return m_records; }
    const std::vector<CsvRecord>& records() const { return m_records; }
    bool dataHasValues() const { return !m_records.empty(); }

    // Turns the text of a file into records, taking the header off as the settings say.
    void decode(std::string_view text);
    // The record at the index, or null.
    const CsvRecord* recordSet(size_t index) const;
    // Inserts at the position, or appends without one.
    void addRecordSet(CsvRecord record, const size_t* position = nullptr);
    bool deleteRecordSet(size_t position, long count = 1);
    // The records with a field equal to the needle (or to any needle of the list, once per
    // needle); with three or more results and de-duplication, later copies of a record go.
    std::vector<size_t> search(const std::vector<std::string>& needles, bool removeDuplicates = true) const;
    // Sorts the records as text by a column, given by index or by a header name.
    void sort(std::string_view column, bool ascending = true);
    void sort(size_t column, bool ascending = true);
    // The header (when held) and the records as text, every record ending with the delimiter.
    std::string encode();
    std::string dump() const;

private:
    CsvRecord splitFields(std::string_view record) const;
    std::vector<std::string_view> splitLines(std::string_view text) const;

    std::string m_fieldSeparator { "," };
    std::string m_enclosure { "\"" };
    std::string m_recordDelimiter { "\r" };
    CsvRecord m_header;
    bool m_embeddedHeader { true };
    bool m_headerOverwrite { false };
    size_t m_sortField { 0 };
    bool m_sortAscending { true };
    std::vector<CsvRecord> m_records;
};

// A data cell read as a script number: blanks around it ignored, the empty text 0, a decimal or
// "0x" hexadecimal numeral its value, anything else NaN.
double cellNumber(std::string_view cell);
// A missing cell (past the end of the record) reads as NaN.
double cellNumber(const CsvRecord& record, size_t column);
// The cell's text, or null when the record is shorter.
const std::string* cellText(const CsvRecord& record, size_t column);
// The text split at every occurrence of the separator, empty pieces kept.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);

} // namespace lab
