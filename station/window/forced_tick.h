#pragma once
// A check box the device refresh may untick and disable for one batch (a
// batch that cannot take that step). The operator's own choice is kept
// beside it: a later batch that allows the step gets the box back as the
// operator left it, and the settings saved are the operator's, never the
// value the refresh forced.
class QCheckBox;

namespace station::window {

class ForcedTick {
  public:
    // The refresh forbids the step: remember the choice (once), untick.
    void Force(QCheckBox& box, bool alsoDisable);
    // The refresh allows it again: the operator's choice comes back.
    void Release(QCheckBox& box);
    bool forced() const { return forced_; }
    // What the box stands for in the saved settings.
    bool SavedTick(const QCheckBox& box) const;

  private:
    bool forced_ = false;
    bool operatorTick_ = false;
    bool disabled_ = false;
};

}  // namespace station::window
