#pragma once
// The settings panel's "EEPROM Setting" group without its toolkit: the
// texts of the identity edits, the mapping boxes, the table in use and the
// own flags of the controls a table change shows and hides, and the handlers
// that keep the image, its layout and TableType in step with them.
//
// Assigning a text or a tick works as it does in the window: the control's
// handler runs only when the value changes, and handlers that assign texts
// run the handlers of those edits in turn. The window forwards its signals
// here and copies texts, flags, messages and the caret back to its controls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/eeprom_image.h"
#include "bridge/eeprom_templates.h"
#include "bridge/usb_id_text.h"
#include "records/production_settings.h"

namespace bridge {

// The edits; the first five in the order of their tags.
enum class EepromEdit : std::size_t {
    StringA,    // "Manuf. String "
    StringB,    // "USB Prod.String "
    String3,    // "S/N String "
    VendorStr,  // vendor part of Map to HDD String
    ProdStr,    // product part
    VendorId,
    ProductId,
};
inline constexpr std::size_t kEepromEditCount = 7;

enum class EepromCheck : std::size_t {
    MapToSerial,     // StrA2SNChk "Map to S/N"
    MapToHddString,  // StrA2DiskStrChk "Map to HDD String"
    EnableUsbFirst,  // "Enable USB before Detect Device "
};
inline constexpr std::size_t kEepromCheckCount = 3;

inline constexpr std::string_view kSerialContentError =
    "Error Serial Number content (0-9 a-f A-F)!";

// The drive-identity halves of the manufacturer string.
inline constexpr std::size_t kHddVendorChars = 8;
inline constexpr std::size_t kHddProductChars = 16;
inline constexpr std::size_t kHddIdentityChars = kHddVendorChars + kHddProductChars;

// Own (not inherited) visibility and enabled flags the handlers set.
struct EepromPanelFlags {
    bool panel4Visible = false;  // String3Edit, Str3AutoInc, EnableUSBFirst, maxSNEdit
    bool string3EditVisible = true;
    bool string3EditEnabled = true;
    bool str3AutoIncVisible = true;
    bool strAAutoIncVisible = false;
    bool strA2SnChkVisible = false;
    bool strA2SnChkAtHddPlace = false;  // moved to the height of StrA2DiskStrChk
    bool strA2DiskStrChkVisible = false;
    bool enableUsbFirstVisible = false;
    bool stringAEditVisible = true;
    bool hddPartsVisible = false;   // VendorStrEdit, ProdStrEdit and StrALabel
    bool stringAKeyFilter = false;  // StringAEditKeyPress attached to StringAEdit
};

// Where the caret of an edit goes after its text was cut.
struct EepromCaret {
    EepromEdit edit;
    std::size_t position;
};

class EepromEditor {
  public:
    // Works on settings' EepromImage, EepromLayout and TableType; the table in
    // use starts as standard Type 1, as in a new window.
    explicit EepromEditor(records::ProductionSettings& settings);

    // EepromFamily: 1 standard, 2 QZ60413, 0 a refused mixed batch.
    void SetFamily(std::int32_t family) { family_ = family; }
    std::int32_t Family() const { return family_; }
    // The selected position of the type list; -1 for none. Only
    // EEPROMTypeChange acts on it.
    void SetTableItemIndex(std::int32_t itemIndex) { itemIndex_ = itemIndex; }
    std::int32_t TableItemIndex() const { return itemIndex_; }

    // As the toolkit assigns: the handler runs when the value changes.
    void SetText(EepromEdit edit, std::string_view text);
    void SetChecked(EepromCheck check, bool ticked);
    // Control states as a window is built with them, without handlers.
    void PresetText(EepromEdit edit, std::string_view text);
    void PresetChecked(EepromCheck check, bool ticked);
    void PresetFlags(const EepromPanelFlags& flags) { flags_ = flags; }

    // The handlers.
    void EEPROMTypeChange();
    void StringAEditChange(EepromEdit edit);
    void VenderIDEditChange(EepromEdit edit);
    void StrA2DiskStrChkClick();
    void StrA2SNChkClick();
    // The product index byte of From HDD SN: 0x0B while that box is ticked
    // and visible or StringBEdit holds a text, else 0x02.
    void ApplyProductIndex(bool fromHddSerial);

    const std::string& Text(EepromEdit edit) const { return texts_[Index(edit)]; }
    bool Checked(EepromCheck check) const { return checked_[Index(check)]; }
    const EepromPanelFlags& Flags() const { return flags_; }
    EepromTable TableInUse() const { return table_; }
    std::int32_t TemplateIndex() const { return TableInfo(table_).templateIndex; }
    const EepromTemplate& WorkingTemplate() const { return *TableInfo(table_).eepromTemplate; }

    // What the window shows since the last call: messages (ShowMessage; the
    // same message twice in a row is shown once) and the caret of a cut text.
    std::vector<std::string> TakeMessages();
    std::optional<EepromCaret> TakeCaret();

  private:
    template <typename E>
    static constexpr std::size_t Index(E e) {
        return static_cast<std::size_t>(e);
    }
    bool Standard() const { return family_ == 1; }
    const records::EepromLayoutValues& Layout() const { return settings_.EepromLayout; }
    std::int32_t LayoutEntry(std::size_t entry) const { return Layout()[entry]; }
    EepromBytes Image() { return settings_.EepromImage; }
    DescriptorPlace PlaceOf(EepromEdit edit) const;
    std::size_t LimitOf(EepromEdit edit) const;

    std::optional<EepromTable> SelectedTable() const;
    EepromTable KeptTable() const;
    void UseTable(EepromTable table);
    void ChooseStandardTable();
    void ChooseQz60413Table();
    void ApplyTableToImage();
    void RestoreEdits(const std::array<std::string, 5>& remembered);

    bool NullMarkerHandled(EepromEdit edit);
    bool CutToLimit(EepromEdit edit);
    bool SerialContentRefused(EepromEdit edit);
    void WriteHddIdentity();
    void MapStringAToHddParts();
    void UpperCaseSerialInStringA();
    void SetFlagBits(std::uint8_t orMask, std::uint8_t andMask);
    void SetIndexByte(std::size_t entry, std::uint8_t value);
    void Message(std::string_view text);

    records::ProductionSettings& settings_;
    std::int32_t family_ = 1;
    std::int32_t itemIndex_ = 0;
    EepromTable table_ = EepromTable::StandardType1;
    std::array<std::string, kEepromEditCount> texts_;
    std::array<bool, kEepromCheckCount> checked_{};
    EepromPanelFlags flags_;
    std::vector<std::string> messages_;
    std::optional<EepromCaret> caret_;
};

// The key filter of the ID and serial edits (and of StringAEdit under Map to
// S/N): Enter, Backspace and digits pass, A to F (A to Z with lettersAToZ)
// pass, a to f (a to z) become upper case, every other character from 0x20
// up gives 0 (discarded), other control characters pass.
char StringAEditKeyPress(char key, bool lettersAToZ);

// Digits and a to f, A to F only (all letters with lettersAToZ).
[[nodiscard]] bool IsSerialText(std::string_view text, bool lettersAToZ);

// An ID edit's text as a number: empty gives 0; false for a text that is not
// hexadecimal or longer than four digits.
[[nodiscard]] bool ParseUsbIdText(std::string_view text, std::uint16_t& value);

// The vendor part padded with spaces (or cut) to 8 characters, then product.
std::string HddIdentityText(std::string_view vendor, std::string_view product);

}  // namespace bridge
