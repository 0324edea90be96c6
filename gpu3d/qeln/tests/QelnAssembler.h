/*
 * Turns short program texts into shader bytecode and back, so tests can state and compare programs
 * in readable form. QelnAssembler writes the header in its constructor and then appends one token
 * per instruction; it splits a line into operands and hands them to the free functions, which
 * encode a destination, a source or a sampler field. An unknown opcode, register or sampler option
 * throws std::invalid_argument. The result is not validated here, so a test can also build
 * programs the validator has to refuse. The disassembler works from the raw bytes alone.
 */
#pragma once

// A small assembler of shader bytecode for the tests: one instruction a line,
//   op dest, source1, source2
// with registers va (attribute), vc / fc (constant), vt / ft (temporary), op / oc (output),
// v (varying), vs / fs (sampler), od (depth output), iid (instance id), and the rewriting
// passes' lit (literal), st (scratch), it (inline temporary) and a (address register).
// A destination takes a mask (.xyz), a source a swizzle (.yxzw; a shorter one repeats its last
// letter), an indirect read is vc[va1.x+4], and a sampler lists its fields in angle brackets:
// fs0 <cube,linear,miplinear,repeat,bias=4,format=2,special=8>.

#include "gpu3d/qeln/QelnFormat.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace glimt::gpu3d::testing {

// Sets bit 0 for x up to bit 3 for w, so "xz" gives 5. The order of the letters and repeated
// letters make no difference.
inline uint8_t qelnTestMask(const std::string& letters)
{
    uint8_t mask = 0;
    for (char c : letters)
        mask |= uint8_t(1u << (std::string("xyzw").find(c) & 3));
    return mask;
}

// Packs two bits per component, the first letter lowest: "yxzw" gives 1 + 0 + 32 + 192 = 225, and
// "y" is stretched to "yyyy", 85.
inline uint8_t qelnTestSwizzle(const std::string& letters)
{
    // Must come first, since the index below counts back from the last letter. A source without a
    // swizzle thus reads its components unchanged.
    if (letters.empty())
        return kQelnIdentitySwizzle;
    uint8_t swizzle = 0;
    for (unsigned i = 0; i < 4; ++i) {
        char c = letters[std::min<size_t>(i, letters.size() - 1)];
        swizzle |= uint8_t((std::string("xyzw").find(c) & 3) << (2 * i));
    }
    return swizzle;
}

// The type and number of a register name such as "vt3" or "oc".
inline void qelnTestRegister(const std::string& name, uint8_t& type, uint16_t& number)
{
    // Vertex and fragment names share a type, so vt3 and ft3 encode alike and the prefix does not
    // have to match the program being built.
    static const struct {
        const char* prefix;
        uint8_t type;
    } prefixes[] = {
        { "iid", QelnInstanceId }, { "lit", QelnLiteralConstant }, { "va", QelnAttribute }, { "vc", QelnConstant },
        { "fc", QelnConstant }, { "vt", QelnTemporary }, { "ft", QelnTemporary }, { "op", QelnOutput },
        { "oc", QelnOutput }, { "od", QelnDepthOutput }, { "vs", QelnSampler }, { "fs", QelnSampler },
        { "st", QelnScratchTemporary }, { "it", QelnInlineTemporary }, { "v", QelnVarying },
        { "a", QelnAddressRegister },
    };
    for (const auto& p : prefixes) {
        std::string prefix = p.prefix;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string digits = name.substr(prefix.size());
        // What follows the prefix must be digits or nothing. This keeps the short prefix v from
        // claiming a name such as vt3, whose rest is "t3".
        if (!digits.empty() && digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        type = p.type;
        // A bare name such as oc, op or iid is register 0.
        number = uint16_t(digits.empty() ? 0 : std::stoi(digits));
        return;
    }
    // Callers may pass type and number uninitialised, because the function either sets both or
    // leaves through this exception.
    throw std::invalid_argument("unknown register " + name);
}

inline uint32_t qelnTestDestination(const std::string& text)
{
    size_t dot = text.find('.');
    QelnDestination destination {};
    qelnTestRegister(text.substr(0, dot), destination.type, destination.number);
    // Without a dot the whole text was the register name, and the destination writes its four
    // components.
    destination.mask = dot == std::string::npos ? kQelnFullMask : qelnTestMask(text.substr(dot + 1));
    return destination.encode();
}

// A sampler operand has its own layout in the 64-bit source field, so it is packed here by hand
// instead of through QelnSource. Options left out stay 0, which means 2d, nearest, mipnone and
// clamp; if one is given twice, the last wins.
inline uint64_t qelnTestSampler(const std::string& text)
{
    size_t open = text.find('<');
    uint8_t type;
    uint16_t number;
    // The name ends at a space or at the bracket, so "fs0 <2d>" and "fs0<2d>" read the same.
    qelnTestRegister(text.substr(0, text.find_first_of(" <")), type, number);
    uint64_t field = number | uint64_t(type) << 32;
    unsigned dimension = 0, filter = 0, mipmap = 0, wrap = 0, format = 0, special = 0;
    int bias = 0;
    if (open != std::string::npos) {
        std::stringstream options(text.substr(open + 1, text.find('>') - open - 1));
        std::string option;
        while (std::getline(options, option, ',')) {
            option.erase(0, option.find_first_not_of(' '));
            size_t equals = option.find('=');
            // An option without an equals sign gets 0, which the plain names such as linear
            // ignore.
            int value = equals == std::string::npos ? 0 : std::stoi(option.substr(equals + 1));
            std::string key = option.substr(0, equals);
            // The plain names cover the usual settings, while dim, filter, mip and wrap take a raw
            // number, so a test can also encode values that have no name here, such as dim=2.
            if (key == "2d")
                dimension = 0;
            else if (key == "cube")
                dimension = 1;
            else if (key == "nearest")
                filter = 0;
            else if (key == "linear")
                filter = 1;
            else if (key == "mipnone")
                mipmap = 0;
            else if (key == "mipnearest")
                mipmap = 1;
            else if (key == "miplinear")
                mipmap = 2;
            else if (key == "clamp")
                wrap = 0;
            else if (key == "repeat")
                wrap = 1;
            else if (key == "bias")
                bias = value;
            else if (key == "format")
                format = unsigned(value);
            else if (key == "special")
                special = unsigned(value);
            else if (key == "dim")
                dimension = unsigned(value);
            else if (key == "filter")
                filter = unsigned(value);
            else if (key == "mip")
                mipmap = unsigned(value);
            else if (key == "wrap")
                wrap = unsigned(value);
            else
                throw std::invalid_argument("unknown sampler option " + key);
        }
    }
    // The bias is narrowed to one byte before it is widened: -1 becomes 255 in bits 16 to 23,
    // where direct widening would set the higher bits as well. Masking with 15 keeps the other
    // options inside their four bits, so a large value cannot spill into its neighbour.
    return field | uint64_t(uint8_t(int8_t(bias))) << 16 | uint64_t(format & 15) << 40 | uint64_t(dimension & 15) << 44
        | uint64_t(special & 15) << 48 | uint64_t(wrap & 15) << 52 | uint64_t(mipmap & 15) << 56
        | uint64_t(filter & 15) << 60;
}

inline uint64_t qelnTestSource(const std::string& text)
{
    // Samplers have to be split off before the general path, whose layout differs. The prefix test
    // catches a sampler written without options.
    if (text.find('<') != std::string::npos || text.rfind("fs", 0) == 0 || text.rfind("vs", 0) == 0)
        return qelnTestSampler(text);
    QelnSource source {};
    size_t bracket = text.find('[');
    if (bracket != std::string::npos) {
        // vc[va1.x+4]: the constant read at the index register's component plus the offset.
        qelnTestRegister(text.substr(0, bracket), source.type, source.number);
        size_t close = text.find(']');
        std::string inside = text.substr(bracket + 1, close - bracket - 1);
        size_t plus = inside.find('+');
        std::string index = inside.substr(0, plus);
        size_t dot = index.find('.');
        // This overwrites the number set from the text before the bracket, since an indirect
        // source stores the index register's number there. For vc[va1.x+4] the result is type
        // constant, number 1, index type attribute, component 0 and offset 4.
        qelnTestRegister(index.substr(0, dot), source.indexType, source.number);
        source.indexSelect = uint8_t(std::string("xyzw").find(index[dot + 1]) & 3);
        // The offset is a single byte, so it holds 0 to 255; without a plus it is 0.
        source.offset = uint8_t(plus == std::string::npos ? 0 : std::stoi(inside.substr(plus + 1)));
        source.indirect = true;
        // The search starts at the closing bracket, because the first dot of the text belongs to
        // the index register.
        size_t swizzleDot = text.find('.', close);
        source.swizzle = qelnTestSwizzle(swizzleDot == std::string::npos ? "" : text.substr(swizzleDot + 1));
        return source.encode();
    }
    size_t dot = text.find('.');
    qelnTestRegister(text.substr(0, dot), source.type, source.number);
    source.swizzle = qelnTestSwizzle(dot == std::string::npos ? "" : text.substr(dot + 1));
    return source.encode();
}

// Owns the bytes of one program, which grow at the end as instructions are added. code and token
// return the assembler, so calls can be chained and mixed.
class QelnAssembler {
public:
    explicit QelnAssembler(QelnProgramType type, uint32_t version = 1)
    {
        // The header takes seven bytes: the magic, the version in four bytes with the lowest
        // first, the type tag and the program type. Version 4 is stored as 4, 0, 0, 0, and the
        // type lands at index 6, where the disassembler looks for it.
        m_bytes = { kQelnMagic, uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16),
            uint8_t(version >> 24), kQelnTypeTag, uint8_t(type) };
    }

    // Appends the instructions of the text, one a line.
    QelnAssembler& code(const std::string& text)
    {
        std::stringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            line.erase(0, line.find_first_not_of(" \t"));
            // A line of nothing but blanks has become empty by now and adds no token.
            if (!line.empty())
                instruction(line);
        }
        return *this;
    }

    // Appends a ready token unchecked, for what the text cannot express, such as an opcode number
    // outside the table.
    QelnAssembler& token(const QelnToken& token)
    {
        size_t at = m_bytes.size();
        m_bytes.resize(at + kQelnTokenSize);
        // The address is taken after the resize, which may have moved the bytes.
        writeQelnToken(m_bytes.data() + at, token);
        return *this;
    }

    // Refers to the assembler's own storage, so copy the bytes if they must outlive it or stay
    // fixed while more code is added.
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    void instruction(const std::string& line)
    {
        size_t space = line.find(' ');
        std::string name = line.substr(0, space);
        // The opcode number is the entry's index in the table, so the table's size can stand for
        // "not found".
        uint32_t opcode = kQelnOpcodeCount;
        for (uint32_t i = 0; i < kQelnOpcodeCount; ++i) {
            if (name == kQelnOpcodes[i].name)
                opcode = i;
        }
        if (opcode == kQelnOpcodeCount)
            throw std::invalid_argument("unknown opcode " + name);
        std::vector<std::string> operands;
        if (space != std::string::npos) {
            std::stringstream rest(line.substr(space + 1));
            std::string operand;
            // Splitting at commas also cuts through sampler options. "ft0, v0, fs0 <2d,linear>"
            // yields four pieces, and the last is glued back on because "fs0 <2d" has an open
            // bracket, leaving three operands.
            while (std::getline(rest, operand, ',')) {
                operand.erase(0, operand.find_first_not_of(' '));
                operand.erase(operand.find_last_not_of(' ') + 1);
                // A sampler's options hold commas of their own.
                if (!operands.empty() && operands.back().find('<') != std::string::npos
                    && operands.back().find('>') == std::string::npos)
                    operands.back() += "," + operand;
                else
                    operands.push_back(operand);
            }
        }
        // Starts zeroed, so operands missing from the line leave zero fields; operands beyond the
        // second source are ignored.
        QelnToken t {};
        t.opcode = opcode;
        size_t next = 0;
        // For an opcode without a destination the first operand is already a source: in "kil v0.x"
        // the varying goes to source1.
        if (!(kQelnOpcodes[opcode].groups & QelnOpcodeGroup::NoDestination) && next < operands.size())
            t.destination = qelnTestDestination(operands[next++]);
        if (next < operands.size())
            t.source1 = qelnTestSource(operands[next++]);
        if (next < operands.size())
            t.source2 = qelnTestSource(operands[next++]);
        token(t);
    }

    std::vector<uint8_t> m_bytes;
};

// The text of a program in the assembler's syntax, one instruction a line, for comparing
// rewritten programs. Samplers show only their number and the fields that are not zero among
// read format and special flags.
inline std::string qelnTestDisassemble(const std::vector<uint8_t>& program)
{
    // Register types do not tell the program kind, so the header byte picks between names such as
    // ft and vt. A program too short to hold that byte is named as a vertex program.
    bool fragment = program.size() > 6 && program[6] == 1;
    auto name = [&](uint8_t type, unsigned number) {
        std::string prefix;
        switch (type) {
        case QelnAttribute: prefix = "va"; break;
        case QelnConstant: prefix = fragment ? "fc" : "vc"; break;
        case QelnTemporary: prefix = fragment ? "ft" : "vt"; break;
        case QelnOutput: prefix = fragment ? "oc" : "op"; break;
        case QelnVarying: prefix = "v"; break;
        case QelnSampler: prefix = fragment ? "fs" : "vs"; break;
        case QelnDepthOutput: prefix = "od"; break;
        case QelnInstanceId: return std::string("iid");
        case QelnLiteralConstant: prefix = "lit"; break;
        case QelnScratchTemporary: prefix = "st"; break;
        case QelnInlineTemporary: prefix = "it"; break;
        case QelnAddressRegister: prefix = "a"; break;
        // An unknown type still prints, with its type and register number, so a comparison shows
        // the odd register instead of failing here.
        default: prefix = "r" + std::to_string(type) + "_"; break;
        }
        bool unnumbered = (type == QelnOutput || type == QelnDepthOutput) && number == 0;
        return unnumbered ? prefix : prefix + std::to_string(number);
    };
    // Writes out four letters even where the assembler accepts fewer: a source given as v0.x comes
    // back as v0.xxxx, and expected texts have to use that form.
    auto letters = [](uint8_t swizzle) {
        std::string text;
        for (unsigned c = 0; c < 4; ++c)
            text += "xyzw"[(swizzle >> (2 * c)) & 3];
        return text;
    };
    auto source = [&](uint64_t field) {
        // The type is read through the general layout first, and if it is a sampler the same field
        // is decoded again with the sampler layout.
        QelnSource s = QelnSource::decode(field);
        if (s.type == QelnSampler) {
            QelnSamplerField sampler = QelnSamplerField::decode(field);
            std::string text = name(QelnSampler, sampler.number);
            // Two programs that differ just in filter, wrap, mipmap, dimension or bias therefore
            // print the same text.
            if (sampler.readFormat || sampler.special)
                text += " <format=" + std::to_string(sampler.readFormat) + ",special="
                    + std::to_string(sampler.special) + ">";
            return text;
        }
        std::string text;
        if (s.indirect) {
            // The number in an indirect source belongs to the index register, so the array is
            // named with a dummy 0 that the next line cuts off, turning "vc0" into "vc".
            text = name(s.type, 0);
            text = text.substr(0, text.size() - 1) + "[" + name(s.indexType, s.number) + "." + "xyzw"[s.indexSelect & 3]
                + (s.offset ? "+" + std::to_string(s.offset) : "") + "]";
        } else {
            text = name(s.type, s.number);
        }
        return s.swizzle == kQelnIdentitySwizzle ? text : text + "." + letters(s.swizzle);
    };
    std::string text;
    for (size_t i = 0; i < qelnTokenCount(program.size()); ++i) {
        QelnToken token = readQelnToken(qelnTokenAt(program.data(), i));
        // Such an opcode has no entry to look up, so it is printed by number before the table is
        // indexed.
        if (token.opcode >= kQelnOpcodeCount) {
            text += "opcode " + std::to_string(token.opcode) + "\n";
            continue;
        }
        const QelnOpcodeInfo& info = kQelnOpcodes[token.opcode];
        std::vector<std::string> operands;
        if (!(info.groups & QelnOpcodeGroup::NoDestination)) {
            QelnDestination d = QelnDestination::decode(token.destination);
            std::string mask;
            for (unsigned c = 0; c < 4; ++c) {
                if (d.mask & (1u << c))
                    mask += "xyzw"[c];
            }
            operands.push_back(name(d.type, d.number) + (d.mask == kQelnFullMask ? "" : "." + mask));
        }
        // The table decides which sources appear, so bits left in a field the opcode does not use
        // stay out of the text.
        if (info.source1)
            operands.push_back(source(token.source1));
        if (info.source2)
            operands.push_back(source(token.source2));
        text += info.name;
        for (size_t k = 0; k < operands.size(); ++k)
            text += (k ? ", " : " ") + operands[k];
        text += "\n";
    }
    return text;
}

} // namespace glimt::gpu3d::testing
