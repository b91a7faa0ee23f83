#include "bridge/eeprom_editing.h"

#include <algorithm>
#include <span>
#include <utility>

namespace bridge {

namespace {

using Entry = records::EepromLayoutEntry;

constexpr std::uint8_t kFlagKeepOthers = 0xF5;  // clears the HDD String bits
constexpr std::uint8_t kNoBits = 0x00;
constexpr std::uint8_t kAllBits = 0xFF;
constexpr std::uint8_t kIndexSerialMapped = kIndexManufacturer;  // Map to S/N

// The edits a table change empties and fills again, in that order.
constexpr std::array<EepromEdit, 5> kRestoredEdits = {
    EepromEdit::StringA,  EepromEdit::StringB,   EepromEdit::String3,
    EepromEdit::VendorId, EepromEdit::ProductId,
};

// The tables by position in the type list of each family.
constexpr std::array<EepromTable, 3> kStandardList = {
    EepromTable::StandardType1, EepromTable::StandardType2, EepromTable::StandardType3};
constexpr std::array<EepromTable, 2> kQz60413List = {EepromTable::Qz60413Normal,
                                                     EepromTable::Qz60413Type3};

bool IsHddPart(EepromEdit edit) {
    return edit == EepromEdit::VendorStr || edit == EepromEdit::ProdStr;
}

bool IsUsbId(EepromEdit edit) {
    return edit == EepromEdit::VendorId || edit == EepromEdit::ProductId;
}

bool IsQz60413Table(EepromTable table) {
    return table == EepromTable::Qz60413Normal || table == EepromTable::Qz60413Type3;
}

char UpperHexLetter(char c) {
    return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

EepromEditor::EepromEditor(records::ProductionSettings& settings) : settings_(settings) {}

void EepromEditor::SetText(EepromEdit edit, std::string_view text) {
    std::string& current = texts_[Index(edit)];
    if (current == text) {
        return;
    }
    current = text;
    if (IsUsbId(edit)) {
        VenderIDEditChange(edit);
    } else {
        StringAEditChange(edit);
    }
}

void EepromEditor::SetChecked(EepromCheck check, bool ticked) {
    if (checked_[Index(check)] == ticked) {
        return;
    }
    checked_[Index(check)] = ticked;
    if (check == EepromCheck::MapToSerial) {
        StrA2SNChkClick();
    } else if (check == EepromCheck::MapToHddString) {
        StrA2DiskStrChkClick();
    }
}

void EepromEditor::PresetText(EepromEdit edit, std::string_view text) {
    texts_[Index(edit)] = text;
}

void EepromEditor::PresetChecked(EepromCheck check, bool ticked) {
    checked_[Index(check)] = ticked;
}

std::vector<std::string> EepromEditor::TakeMessages() {
    return std::exchange(messages_, {});
}

void EepromEditor::Message(std::string_view text) {
    if (messages_.empty() || messages_.back() != text) {
        messages_.emplace_back(text);
    }
}

std::optional<EepromCaret> EepromEditor::TakeCaret() {
    return std::exchange(caret_, std::nullopt);
}

// ---------------------------------------------------------------------------
// Table change

std::optional<EepromTable> EepromEditor::SelectedTable() const {
    const std::span<const EepromTable> list = Standard()
                                                  ? std::span<const EepromTable>(kStandardList)
                                                  : std::span<const EepromTable>(kQz60413List);
    if (itemIndex_ < 0 || static_cast<std::size_t>(itemIndex_) >= list.size()) {
        return std::nullopt;
    }
    return list[static_cast<std::size_t>(itemIndex_)];
}

// The template and its layout always change together, so that no string of
// one layout is written over the fixed bytes of another template.
void EepromEditor::UseTable(EepromTable table) {
    table_ = table;
    settings_.EepromLayout = TableInfo(table).layout;
    settings_.TableType = TableInfo(table).tableType;
}

// With nothing selected the table in use stays, unless it belongs to the
// other family; then the family's first table is used.
EepromTable EepromEditor::KeptTable() const {
    const bool standardTable = !IsQz60413Table(table_);
    if (standardTable == Standard()) {
        return table_;
    }
    return Standard() ? EepromTable::StandardType1 : EepromTable::Qz60413Normal;
}

void EepromEditor::ChooseStandardTable() {
    flags_.stringAKeyFilter = false;
    const std::optional<EepromTable> selected = SelectedTable();
    UseTable(selected.value_or(KeptTable()));
    if (selected == EepromTable::StandardType1) {
        flags_.panel4Visible = false;
        flags_.strA2SnChkVisible = true;
        flags_.strA2SnChkAtHddPlace = true;
        flags_.enableUsbFirstVisible = false;
        StrA2SNChkClick();
        flags_.strA2DiskStrChkVisible = false;
    } else if (selected) {
        flags_.panel4Visible = true;
        flags_.string3EditEnabled = flags_.string3EditVisible = true;
        flags_.str3AutoIncVisible = true;
        flags_.strAAutoIncVisible = false;
        // Map to S/N belongs to Type 1; it sits where Map to HDD String does.
        flags_.strA2SnChkVisible = false;
        flags_.strA2DiskStrChkVisible = selected == EepromTable::StandardType3;
    }
    StrA2DiskStrChkClick();
}

void EepromEditor::ChooseQz60413Table() {
    flags_.strA2SnChkVisible = false;
    flags_.strAAutoIncVisible = false;
    flags_.stringAKeyFilter = false;  // Map to S/N has no place in this family
    flags_.string3EditEnabled = flags_.string3EditVisible = true;
    flags_.str3AutoIncVisible = true;
    flags_.panel4Visible = true;
    const std::optional<EepromTable> selected = SelectedTable();
    UseTable(selected.value_or(KeptTable()));
    if (!selected) {
        return;
    }
    if (selected == EepromTable::Qz60413Normal) {
        flags_.enableUsbFirstVisible = false;
    }
    flags_.strA2DiskStrChkVisible = selected == EepromTable::Qz60413Type3;
    StrA2DiskStrChkClick();
}

void EepromEditor::ApplyTableToImage() {
    const EepromTableInfo& info = TableInfo(table_);
    ApplyTemplate(*info.eepromTemplate, Image());
    if (table_ == EepromTable::StandardType3 && Checked(EepromCheck::MapToHddString)) {
        SetIndexByte(Entry::manufacturerIndexOffset, kIndexMappedString);
        SetFlagBits(kFlagHddString, kAllBits);
    }
    if (info.optionBitsFromPanel) {
        std::uint8_t& option = settings_.EepromImage[kOptionByteOffset];
        option |= kOptionType23;
        if (Checked(EepromCheck::EnableUsbFirst)) {
            option |= kOptionEnableUsbFirst;
        }
    }
}

// Through the empty text, so that every edit with a text runs its handler and
// writes itself at the new layout; an edit already empty runs none.
void EepromEditor::RestoreEdits(const std::array<std::string, 5>& remembered) {
    for (EepromEdit edit : kRestoredEdits) {
        SetText(edit, "");
    }
    for (std::size_t i = 0; i < kRestoredEdits.size(); ++i) {
        SetText(kRestoredEdits[i], remembered[i]);
    }
}

void EepromEditor::EEPROMTypeChange() {
    std::array<std::string, 5> remembered;
    for (std::size_t i = 0; i < kRestoredEdits.size(); ++i) {
        remembered[i] = Text(kRestoredEdits[i]);
    }
    if (Standard()) {
        ChooseStandardTable();
    } else {
        ChooseQz60413Table();
    }
    remembered[0] = Text(EepromEdit::StringA);  // the mapping handlers may change it
    ApplyTableToImage();
    RestoreEdits(remembered);
}

// ---------------------------------------------------------------------------
// String edits

DescriptorPlace EepromEditor::PlaceOf(EepromEdit edit) const {
    const EepromCharWidth width = TableInfo(table_).charWidth;
    switch (edit) {
        case EepromEdit::StringB:
            return {LayoutEntry(Entry::productOffset), LayoutEntry(Entry::productMaxChars), width};
        case EepromEdit::String3:
            return {LayoutEntry(Entry::serialOffset), LayoutEntry(Entry::serialMaxChars), width};
        default:
            return {LayoutEntry(Entry::manufacturerOffset),
                    LayoutEntry(Entry::manufacturerMaxChars), width};
    }
}

std::size_t EepromEditor::LimitOf(EepromEdit edit) const {
    switch (edit) {
        case EepromEdit::VendorStr:
            return kHddVendorChars;
        case EepromEdit::ProdStr:
            return kHddProductChars;
        default:
            return static_cast<std::size_t>(std::max(PlaceOf(edit).maxChars, 0));
    }
}

// True when the null marker ended the handler; a drive-identity part holding
// it alone is emptied instead, which runs the handler for the empty text.
bool EepromEditor::NullMarkerHandled(EepromEdit edit) {
    if (Text(edit) != kNullText) {
        return false;
    }
    if (IsHddPart(edit)) {
        const EepromEdit other =
            edit == EepromEdit::VendorStr ? EepromEdit::ProdStr : EepromEdit::VendorStr;
        if (Text(other) != kNullText) {
            SetText(edit, "");
            return true;
        }
    }
    SetImageByte(Image(), PlaceOf(edit).offset, kEmptyDescriptorLength);
    return true;
}

// Puts the cut text back, which runs the handler for it; true when it did.
bool EepromEditor::CutToLimit(EepromEdit edit) {
    const std::size_t limit = LimitOf(edit);
    if (Text(edit).size() <= limit) {
        return false;
    }
    SetText(edit, Text(edit).substr(0, limit));
    if (Standard() && limit > 0) {
        caret_ = EepromCaret{edit, limit - 1};
    }
    return true;
}

bool EepromEditor::SerialContentRefused(EepromEdit edit) {
    const std::string& text = Text(edit);
    const bool serial = edit == EepromEdit::String3 ||
                        (edit == EepromEdit::StringA && Checked(EepromCheck::MapToSerial) &&
                         flags_.strA2SnChkVisible);
    if (!Standard() || !serial || text.empty() || IsSerialText(text, records::MPSnAToZ != 0)) {
        return false;
    }
    Message(kSerialContentError);
    return true;
}

// The drive identity, vendor 8 and product 16 characters with zero bytes up
// to 24, shown in StringAEdit and written whole as the manufacturer string.
void EepromEditor::WriteHddIdentity() {
    std::string identity =
        HddIdentityText(Text(EepromEdit::VendorStr),
                        std::string_view(Text(EepromEdit::ProdStr)).substr(0, kHddProductChars));
    identity.resize(kHddIdentityChars, '\0');
    SetText(EepromEdit::StringA, identity.substr(0, identity.find('\0')));
    DescriptorPlace place = PlaceOf(EepromEdit::StringA);
    // Only the Type 3 layouts hold 24 characters; the others get what fits.
    place.maxChars = std::min<std::int32_t>(place.maxChars, kHddIdentityChars);
    WriteStringDescriptor(Image(), place, identity);
}

void EepromEditor::StringAEditChange(EepromEdit edit) {
    if (PlaceOf(edit).offset == kNoEepromField) {
        return;  // a layout without this descriptor: the edit is kept out of the image
    }
    if (NullMarkerHandled(edit) || CutToLimit(edit) || SerialContentRefused(edit)) {
        return;
    }
    if (IsHddPart(edit)) {
        WriteHddIdentity();
    } else {
        WriteStringDescriptor(Image(), PlaceOf(edit), Text(edit));
    }
}

// ---------------------------------------------------------------------------
// IDs

void EepromEditor::VenderIDEditChange(EepromEdit edit) {
    const std::string& text = Text(edit);
    if (text.size() > kUsbIdChars) {
        SetText(edit, text.substr(0, kUsbIdChars));
        return;
    }
    std::uint16_t value = 0;
    if (!ParseUsbIdText(text, value)) {
        Message("'0x" + text + "' is not a valid integer value");
        return;
    }
    const std::int32_t pidStep = edit == EepromEdit::ProductId ? 2 : 0;
    PutUsbId(Image(), LayoutEntry(Entry::vidOffset) + pidStep, value);
}

// ---------------------------------------------------------------------------
// Mapping boxes

void EepromEditor::SetFlagBits(std::uint8_t orMask, std::uint8_t andMask) {
    const std::int32_t offset = LayoutEntry(Entry::flagByteOffset);
    if (offset == kNoEepromField || offset < 0 ||
        offset >= static_cast<std::int32_t>(kEepromBytes)) {
        return;
    }
    std::uint8_t& flag = settings_.EepromImage[static_cast<std::size_t>(offset)];
    flag = static_cast<std::uint8_t>((flag & andMask) | orMask);
}

void EepromEditor::SetIndexByte(std::size_t entry, std::uint8_t value) {
    SetImageByte(Image(), LayoutEntry(entry), value);
}

void EepromEditor::StrA2DiskStrChkClick() {
    const std::string& vendor = Text(EepromEdit::VendorStr);
    const std::string& product = Text(EepromEdit::ProdStr);
    if (Checked(EepromCheck::MapToHddString) && flags_.strA2DiskStrChkVisible) {
        flags_.stringAEditVisible = false;
        flags_.hddPartsVisible = true;
        SetFlagBits(kFlagHddString, kAllBits);
        SetIndexByte(Entry::manufacturerIndexOffset, kIndexMappedString);
        MapStringAToHddParts();
        return;
    }
    flags_.stringAEditVisible = true;
    flags_.hddPartsVisible = false;
    SetFlagBits(kNoBits, kFlagKeepOthers);
    SetIndexByte(Entry::manufacturerIndexOffset, kIndexManufacturer);
    if (IsNullText(vendor) != 0 && IsNullText(product) != 0) {
        return;
    }
    if (vendor == kNullText) {
        SetText(EepromEdit::VendorStr, "");
    } else if (product == kNullText) {
        SetText(EepromEdit::ProdStr, "");
    }
    SetText(EepromEdit::StringA, HddIdentityText(vendor, product));
    StringAEditChange(EepromEdit::StringA);
}

// Without a manufacturer text the parts make one; otherwise it is split
// into the parts.
void EepromEditor::MapStringAToHddParts() {
    const std::string stringA = Text(EepromEdit::StringA);
    if (IsNullText(stringA) != 0) {
        SetText(EepromEdit::StringA,
                HddIdentityText(Text(EepromEdit::VendorStr), Text(EepromEdit::ProdStr)));
        StringAEditChange(EepromEdit::StringA);
        return;
    }
    const std::size_t productStart = std::min(stringA.size(), kHddVendorChars);
    SetText(EepromEdit::VendorStr, stringA.substr(0, kHddVendorChars));
    SetText(EepromEdit::ProdStr, stringA.substr(productStart, kHddProductChars));
    StringAEditChange(EepromEdit::VendorStr);
    StringAEditChange(EepromEdit::ProdStr);
}

void EepromEditor::StrA2SNChkClick() {
    const bool ticked = Checked(EepromCheck::MapToSerial);
    flags_.strAAutoIncVisible = ticked;
    flags_.stringAKeyFilter = ticked;
    SetIndexByte(Entry::manufacturerIndexOffset, ticked ? kIndexMappedString : kIndexManufacturer);
    SetIndexByte(Entry::serialIndexOffset, ticked ? kIndexSerialMapped : kIndexSerialType1);
    if (ticked) {
        UpperCaseSerialInStringA();
    }
}

// Lower-case hexadecimal letters become upper case; the first character that
// is no hexadecimal digit stops the pass with the message, the letters
// before it already converted. Letters beyond F are refused here whatever
// MPSnAToZ says.
void EepromEditor::UpperCaseSerialInStringA() {
    std::string text = Text(EepromEdit::StringA);
    for (char& c : text) {
        c = UpperHexLetter(c);
        if (!IsUpperHex(c)) {
            SetText(EepromEdit::StringA, text);
            Message(kSerialContentError);
            return;
        }
    }
    SetText(EepromEdit::StringA, text);
}

void EepromEditor::ApplyProductIndex(bool fromHddSerial) {
    const bool hasText = IsNullText(Text(EepromEdit::StringB)) == 0;
    SetIndexByte(Entry::productIndexOffset,
                 fromHddSerial || hasText ? kIndexProduct : kIndexNoProductString);
}

}  // namespace bridge
