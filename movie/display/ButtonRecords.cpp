/*
 * Turns the bytes of a button character into a list of records, and a record into the place record
 * that shows it. The reader walks the data strictly forward: the constructor takes the version-2
 * offset, then each next() takes one record, so its position marks the end of the records only
 * after next() has returned false. parsedButtonRecords() runs the reader to that point and keeps
 * the result on the character, a failure included.
 */
#include "movie/display/ButtonRecords.h"
#include "shared/movieformat/MovieTags.h"

namespace movie {

// States 2 and 4 share a bit, so moving between them swaps no child. An unknown state gives 0,
// which matches no record.
uint8_t buttonStateBit(int state)
{
    switch (state) {
    case 1:
        return ButtonRecord::upBit;
    case 2:
    case 4:
        return ButtonRecord::overBit;
    case 3:
        return ButtonRecord::downBit;
    default:
        return 0;
    }
}

ButtonRecordReader::ButtonRecordReader(const SCharacter& button, uint32_t contentVersion)
    : m_contentVersion(contentVersion)
    , m_version2(button.tagCode == MovieTag::DefineButton2)
{
    // Without data the error is set by hand, so next() yields nothing and failed() reports true.
    if (!button.data || button.dataLength <= 0) {
        m_parser.setError();
        return;
    }
    m_parser.attachData(button.data, 0, button.dataLength);
    m_data = button.data;
    if (m_version2) {
        uint16_t offset = m_parser.getWord();
        // The offset counts from the offset field itself.
        if (offset)
            m_actionsOffset = offset;
    }
    if (button.typeData.buttonColorTransform && !m_version2) {
        MovieStreamParser cx;
        cx.attachData(button.typeData.buttonColorTransform, 0, button.typeData.buttonColorTransformLength);
        cx.getColorTransform(m_buttonColorTransform, false);
        // A transform that breaks off is dropped whole, not used half read.
        if (cx.hasError())
            m_buttonColorTransform = ColorTransform::identity();
    }
}

bool ButtonRecordReader::next(ButtonRecord& record)
{
    if (m_parser.hasError())
        return false;
    record.states = m_parser.getByte();
    // A zero states byte ends the records and is consumed, which leaves position() just behind it.
    if (!record.states || m_parser.hasError())
        return false;
    record.characterId = m_parser.getWord();
    record.depth = m_parser.getWord();
    m_parser.getMatrix(record.matrix);
    if (m_version2)
        m_parser.getColorTransform(record.colorTransform, true);
    else
        record.colorTransform = m_buttonColorTransform;
    record.blendMode = 1;
    record.filters = nullptr;
    record.filtersLength = 0;
    if (m_version2 && m_contentVersion >= 8) {
        if (record.states & ButtonRecord::filtersBit) {
            // The filter list comes before the blend mode byte, so it has to be skipped to reach
            // that byte. Only its range is kept: the pointer leads into the character's data and
            // is valid no longer than that data.
            int32_t start = m_parser.pos();
            skipFilterList(m_parser);
            if (!m_parser.hasError() && m_parser.pos() > start) {
                record.filters = m_data + start;
                record.filtersLength = m_parser.pos() - start;
            }
        }
        if (record.states & ButtonRecord::blendModeBit)
            record.blendMode = m_parser.getByte();
    }
    return !m_parser.hasError();
}

PlaceRecord buttonStatePlace(const ButtonRecord& record, SCharacter* shown, int32_t depth, uint32_t contentVersion)
{
    PlaceRecord place {};
    place.flags = PlaceRecord::characterFlag | PlaceRecord::matrixFlag | PlaceRecord::colorTransformFlag
        | PlaceRecord::blendModeFlag;
    place.character = shown;
    place.depth = depth;
    place.matrix = record.matrix;
    place.colorTransform = record.colorTransform;
    place.blendMode = record.blendMode;
    if (record.filters) {
        place.flags |= PlaceRecord::filtersFlag;
        place.filters = record.filters;
        place.filtersLength = record.filtersLength;
    }
    place.visible = 1;
    place.contentVersion = contentVersion;
    return place;
}

std::shared_ptr<const ButtonRecordList> parsedButtonRecords(const SCharacter& button, uint32_t contentVersion)
{
    const ButtonRecordList* kept = button.buttonRecords.get();
    // The data is compared by address and length, not by content. One list is kept, so a call for
    // another version replaces it.
    if (kept && kept->data == button.data && kept->dataLength == button.dataLength && kept->contentVersion == contentVersion)
        return button.buttonRecords;
    auto list = std::make_shared<ButtonRecordList>();
    list->data = button.data;
    list->dataLength = button.dataLength;
    list->contentVersion = contentVersion;
    ButtonRecordReader reader(button, contentVersion);
    ButtonRecord record;
    while (reader.next(record))
        list->records.push_back(record);
    list->failed = reader.failed();
    list->version2 = reader.isVersion2();
    list->conditionActionsOffset = reader.conditionActionsOffset();
    list->endPosition = reader.position();
    button.buttonRecords = list;
    return list;
}

} // namespace movie
