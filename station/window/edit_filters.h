#pragma once
// Limits the settings panels put on what their edits take: digits only for
// the number edits, and a length cut for the edits whose field is shorter
// than the operator may type.
#include <QString>
#include <QValidator>
#include <cstdint>
#include <optional>

class QLineEdit;

namespace station::window {

// Takes text made of the digits 0 to 9 only (or none): a typed key or a
// pasted text with anything else is refused whole.
class DigitsValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// The number edits (standby timer, product revision, optical-drive size)
// take digits only, typed or pasted.
void TimerEditKeyPress(QLineEdit& edit);

// Cuts the edit's text to maxChars characters; true when it was longer.
// Setting the text runs the edit's change handler once more.
bool CutToLength(QLineEdit& edit, int maxChars);

// The text as a decimal integer with nothing else in it; none for an
// empty text, any other character or a number beyond 32 bits.
std::optional<std::int32_t> DecimalValue(const QString& text);

}  // namespace station::window
