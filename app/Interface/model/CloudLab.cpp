#include "app/Interface/model/CloudLab.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/random.h>

namespace lab {

namespace {

std::vector<std::string> splitOn(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// A cell the database reads as a number: empty cells read as NaN there, so they are refused.
bool finiteCell(const std::string& cell)
{
    if (cell.empty() || cell.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    double value = std::strtod(cell.c_str(), &end);
    return end == cell.c_str() + cell.size() && std::isfinite(value);
}

bool finiteList(const std::string& cell)
{
    for (const std::string& part : splitOn(cell, '_')) {
        if (!finiteCell(part))
            return false;
    }
    return true;
}

} // namespace

std::string labIdentifierFrom(const uint8_t (&source)[16])
{
    uint8_t bytes[16];
    for (size_t i = 0; i < 16; ++i)
        bytes[i] = source[i];
    bytes[6] = uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3f) | 0x80);
    static const char kDigits[] = "0123456789ABCDEF";
    std::string id;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        id += kDigits[bytes[i] >> 4];
        id += kDigits[bytes[i] & 15];
    }
    return id;
}

std::optional<std::string> newLabIdentifier()
{
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += size_t(n);
    }
    return labIdentifierFrom(bytes);
}

std::string escapeFormName(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

void MultipartForm::append(std::string_view text)
{
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}


std::optional<std::string> MultipartForm::fieldPart(std::string_view name, std::string_view value)
{
    std::string delimiter = std::string("--") + kBoundary;
    if (value.find(delimiter) != std::string_view::npos)
        return std::nullopt;
    return delimiter + "\r\nContent-Disposition: form-data; name=\"" + escapeFormName(name) + "\"\r\n\r\n" + std::string(value)
        + "\r\n";
}

std::string MultipartForm::fileHead(std::string_view partName, std::string_view fileName, std::string_view contentType)
{
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + escapeFormName(partName)
        + "\"; filename=\"" + escapeFormName(fileName) + "\"\r\nContent-Type: " + escapeFormName(contentType) + "\r\n\r\n";
}

std::string MultipartForm::closing()
{
    return std::string("--") + kBoundary + "--";
}

bool MultipartForm::addField(std::string_view name, std::string_view value)
{
    std::optional<std::string> part = fieldPart(name, value);
    if (!part)
        return false;
    append(*part);
    return true;
}

bool MultipartForm::addFile(std::string_view partName, std::string_view fileName, const std::vector<uint8_t>& data,
    std::string_view contentType)
{
    std::string_view view(reinterpret_cast<const char*>(data.data()), data.size());
    if (view.find(std::string("--") + kBoundary) != std::string_view::npos)
        return false;
    append(fileHead(partName, fileName, contentType));
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    append(kFileTail);
    return true;
}

void MultipartForm::finish()
{
    append(closing());
}

CatalogueReading readCatalogue(std::string_view text)
{
    CatalogueReading reading;
    auto refuse = [&](std::string why) {
        reading.error = std::move(why);
        return reading;
    };
    if (text.size() > kCatalogueMaxBytes)
        return refuse("the catalogue is longer than " + std::to_string(kCatalogueMaxBytes) + " bytes");
    std::vector<std::string> fields = splitOn(text, '|');
    if (fields[0] != "A")
        return refuse("the catalogue does not start with its mark A");
    if (fields.size() < 5)
        return refuse("the catalogue has " + std::to_string(fields.size()) + " fields where 5 are expected");
    const std::string& version = fields[1];
    if (version.empty() || version.size() > 16
        || version.find_first_not_of("0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != std::string::npos)
        return refuse("the catalogue's version \"" + version.substr(0, 40) + "\" is not a version");
    reading.catalogue.version = version;
    for (int group = 0; group < 2; ++group) {
        bool substances = group == 0;
        auto& records = substances ? reading.catalogue.substances : reading.catalogue.reactions;
        for (const std::string& piece : splitOn(fields[substances ? 3 : 4], '*')) {
            if (piece.empty())
                continue;
            if (records.size() == kCatalogueMaxRecords)
                return refuse("the catalogue holds more than " + std::to_string(kCatalogueMaxRecords) + " records of a kind");
            std::vector<std::string> record = splitOn(piece, '~');
            std::string name = record[0].substr(0, 40);
            if (record[0].empty())
                return refuse(std::string(substances ? "a substance" : "a reaction") + " has no name");
            if (substances) {
                if (record.size() < 12 || record.size() > 31)
                    return refuse("the substance " + name + " has " + std::to_string(record.size()) + " fields");
                for (size_t i : { 2, 8, 9, 10 }) {
                    if (!finiteCell(record[i]))
                        return refuse("the substance " + name + " has no number in field " + std::to_string(i));
                }
            } else {
                if (record.size() < 10 || record.size() > 14)
                    return refuse("the reaction " + name + " has " + std::to_string(record.size()) + " fields");
                if (record[1].empty())
                    return refuse("the reaction " + name + " has no reactants");
                if (!finiteList(record[2]) || (!record[4].empty() && !finiteList(record[5])))
                    return refuse("the reaction " + name + " has a coefficient that is not a number");
            }
            records.push_back(std::move(record));
        }
    }
    reading.ok = true;
    return reading;
}

} // namespace lab
