/*
 * Restricts what an edit accepts, and reads its number back. The validator and DecimalValue share
 * DigitsOnly, so both go by the same idea of a digit.
 */
#include "station/window/edit_filters.h"

#include <QLineEdit>
#include <algorithm>

namespace station::window {
namespace {

bool DigitsOnly(const QString& text) {
    // An empty text passes. QChar::isDigit would also accept the digits of other scripts.
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

}  // namespace

QValidator::State DigitsValidator::validate(QString& input, int& /*position*/) const {
    return DigitsOnly(input) ? Acceptable : Invalid;
}

void TimerEditKeyPress(QLineEdit& edit) {
    edit.setValidator(new DigitsValidator(&edit));
}

bool CutToLength(QLineEdit& edit, int maxChars) {
    if (edit.text().size() <= maxChars) {
        return false;
    }
    // The change handler run by this call finds the text at maxChars, gets false and so does not
    // cut again.
    edit.setText(edit.text().left(maxChars));
    return true;
}

// toInt alone would take surrounding blanks and a sign.
std::optional<std::int32_t> DecimalValue(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // "+5" converts but fails the digit test; an empty text and "2147483648" already fail in
    // toInt.
    if (!ok || !DigitsOnly(text)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace station::window
