/*
 * Holds a check box clear while something forces it off, then gives back the operator's tick.
 */
#include "station/window/forced_tick.h"

#include <QCheckBox>

namespace station::window {

void ForcedTick::Force(QCheckBox& box, bool alsoDisable) {
    // Only the first call saves the tick; at a repeated call the box already shows the forced
    // state.
    if (!forced_) {
        operatorTick_ = box.isChecked();
        forced_ = true;
    }
    disabled_ = disabled_ || alsoDisable;
    box.setChecked(false);
    if (alsoDisable) {
        box.setEnabled(false);
    }
}

void ForcedTick::Release(QCheckBox& box) {
    if (!forced_) {
        return;
    }
    forced_ = false;
    // A box that was never disabled here keeps its enabled state.
    if (disabled_) {
        box.setEnabled(true);
        disabled_ = false;
    }
    box.setChecked(operatorTick_);
}

bool ForcedTick::SavedTick(const QCheckBox& box) const {
    return forced_ ? operatorTick_ : box.isChecked();
}

}  // namespace station::window
