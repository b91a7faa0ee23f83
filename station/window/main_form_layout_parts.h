#pragma once
// The main window's layout, one builder per area or group; each creates its
// controls inside the parent it is given (found by name in the form).
#include <QWidget>

namespace station::window {

void BuildSettingsArea(QWidget& panel1);    // Panel1: files, capacity, unlock, GroupBox1
void BuildEepromGroup(QWidget& group);      // GroupBox2 "EEPROM Setting"
void BuildVerifyGroup(QWidget& group);      // EEVerifyGroup "EEPROM Verify Setting"
void BuildFirmwareGroups(QWidget& panel1);  // GroupBox3 "F/W Update", GroupBox4 flash type
void BuildCopyGroup(QWidget& group);        // GroupBox5 software copy
void BuildPortArea(QWidget& panel2);        // TreeView1, ListView1
void BuildButtonArea(QWidget& panel3);      // Panel3 and the hidden DebugPanel
void BuildDebugPanel(QWidget& panel);       // DebugPanel's controls
void BuildStatusBar(QWidget& statusBar);    // StatusBar1's panels and ProgressBar1

}  // namespace station::window
