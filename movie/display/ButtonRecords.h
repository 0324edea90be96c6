#pragma once

#include "foundation/geometry/Geometry.h"
#include "movie/MovieStreamParser.h"
#include "movie/PlayerInterfaces.h"
#include "movie/SCharacter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace movie {

// One record of a button character: the character shown at a depth in some of the states.
struct ButtonRecord {
    static constexpr uint8_t upBit = 0x01;
    static constexpr uint8_t overBit = 0x02;
    static constexpr uint8_t downBit = 0x04;
    static constexpr uint8_t hitTestBit = 0x08;
    static constexpr uint8_t filtersBit = 0x10;
    static constexpr uint8_t blendModeBit = 0x20;

    uint8_t states;
    uint16_t characterId;
    uint16_t depth;
    foundation::MATRIX matrix;
    ColorTransform colorTransform;
    uint8_t blendMode;
    // The state's filter list as the movie data holds it (a count byte and its records), or
    // null: placing the state reads it into the node's list.
    const uint8_t* filters;
    int32_t filtersLength;
};

// The place record that shows a button record's character at a depth: its matrix, colour
// transform, blend mode and filter list.
PlaceRecord buttonStatePlace(const ButtonRecord& record, SCharacter* shown, int32_t depth, uint32_t contentVersion);

// The record bit that shows a button state (1 up, 2 over, 3 down, 4 out-down shows over).
uint8_t buttonStateBit(int state);

// Reads the records of a button character from the movie data; then, for a version-2 button,
// where its condition actions start.
class ButtonRecordReader {
public:
    ButtonRecordReader(const SCharacter& button, uint32_t contentVersion);
    // False at the end of the records or on malformed data (failed() tells which).
    bool next(ButtonRecord& record);
    bool failed() const { return m_parser.hasError(); }
    bool isVersion2() const { return m_version2; }
    // The offset of the first condition-action record in the character's data, or -1.
    int32_t conditionActionsOffset() const { return m_actionsOffset; }
    // After the records of a version-1 button: the offset of its action block.
    int32_t position() const { return m_parser.pos(); }

private:
    MovieStreamParser m_parser;
    const uint8_t* m_data { nullptr };
    ColorTransform m_buttonColorTransform { ColorTransform::identity() };
    uint32_t m_contentVersion;
    bool m_version2;
    int32_t m_actionsOffset { -1 };
};

// The records of a button character as read once, with what the reader learnt on the way:
// where the actions start and whether the data ended malformed.
struct ButtonRecordList {
    // What the records were read from and for.
    const uint8_t* data { nullptr };
    int32_t dataLength { 0 };
    uint32_t contentVersion { 0 };

    std::vector<ButtonRecord> records;
    // The records before malformed data are kept; failed says that the data broke off.
    bool failed { false };
    bool version2 { false };
    int32_t conditionActionsOffset { -1 };
    // After the records of a version-1 button: the offset of its action block.
    int32_t endPosition { 0 };
};

// The button's records, read on first use and kept with the character: every hit test and
// state change of every node of the button reads them from there. The caller holds the list it
// walks: work done meanwhile may read the button for another content version.
std::shared_ptr<const ButtonRecordList> parsedButtonRecords(const SCharacter& button, uint32_t contentVersion);

} // namespace movie
