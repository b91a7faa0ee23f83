#pragma once
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace station::window {

// Creates every control of the main window as a child of `form` (which the
// caller sized to the client area 1080 x 643), under the object names,
// captions, kinds, positions, initial visibility and enabled states of the
// layout. Controls are found afterwards by object name (findChild).
void BuildMainFormLayout(QWidget& form);

// The station's fixed font (DejaVu Sans from the Debian package, loaded
// from its file so that every machine draws the same), set on the application.
void UseStationFont();

// Pixmaps of the port tree's two images: 0 no recognised bridge, 1 a bridge.
QIcon PortImage(int image);

// The wait strip WaitPanel shows (Image1's picture): 480 x 20 pixels,
// repeating every 240, so that drawing it from offset -240 to 0 loops.
QPixmap WaitStripImage();
inline constexpr int kWaitStripPeriod = 240;

// Places a top-level window in the middle of its screen's free area.
void CentreOnScreen(QWidget& window);

// The main window's client area.
inline constexpr int kMainFormWidth = 1080;
inline constexpr int kMainFormHeight = 643;

// The application font's size; windows that name another size set their own.
inline constexpr int kStationFontPixels = 11;

// The station font at `pixels`, bold as asked (UseStationFont first).
QFont StationFont(int pixels, bool bold);

// The file dialogs' filters, in the dialog seam's notation (pairs of
// description|patterns): the settings files (OpenDialog1, SaveDialog1,
// default suffix "ini") and the firmware file (OpenDialog2).
inline constexpr char kSettingsFileFilter[] = "EEPROM INI file|*.ini";
inline constexpr char kSettingsFileSuffix[] = "ini";
inline constexpr char kFirmwareFileFilter[] = "BinaryFile|*.bin|All Files|*.*";

}  // namespace station::window
