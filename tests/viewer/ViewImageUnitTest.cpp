/*
 * Drives the image view window through its menu actions, mouse, wheel, key and drop events, and
 * checks what a user would see: caption, status panels, image size, scroll position, dialogs and
 * saved settings. Dialog boxes are replaced by the hooks of one shared recorder: a test sets the
 * answers beforehand and reads the recorded calls and texts afterwards. Windows write their
 * settings when they are destroyed, so init() clears settings and recorder before a test starts.
 * main redirects the settings before the application and the windows exist.
 */
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>

#include "DialogRecorder.h"
#include "FileFaults.h"
#include "FullScrPreviewUnit.h"
#include "HoverAt.h"
#include "KavroGraph.h"
#include "OpenImageBy.h"
#include "RasterArt.h"
#include "SettingsSandbox.h"
#include "ShownWindow.h"
#include "TempDir.h"
#include "ViewImageUnit.h"
#include "ViewTexts.h"

// Makes the answer a metatype so that it can be a column of a test data table; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(TQuestionAnswer)

namespace {

// Panel 0 holds the image's size and format, panel 1 the pixel under the cursor, and panel 2 the
// tool's name or its last result.
QString Panel(const TViewImageForm& View, int Index) {
  return View.StatusPanels[static_cast<size_t>(Index)]->text();
}

// The client area: the window below its menu bar.
QSize ClientSize(const TViewImageForm& View) {
  // A menu bar wraps onto more rows when the window is narrow, so its height is computed for the
  // current width.
  return {View.width(), View.height() - View.MainMenu->heightForWidth(View.width())};
}

// No pixel is written: a fresh bitmap holds index 0 throughout, which the palette makes white.
// Index 1 is black, so a test draws by setting single pixels to 1.
TBitmap SolidBitmap(int32_t Width, int32_t Height, TPixelFormat Format = TPixelFormat::pf8bit) {
  TBitmap Bitmap(Width, Height, Format);
  if (HasPalette(Format)) Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  return Bitmap;
}

// Returns the full path so that the call can stand inside LoadImage(...). The file goes with Dir,
// which therefore has to outlive its use.
std::string SaveTestImage(const TTempDir& Dir, const std::string& Name, const TBitmap& Bitmap) {
  const std::string Path = Dir.File(Name);
  SaveImageFile(Bitmap, Path);
  return Path;
}

// Sends Widget a wheel event at global position Global, with the given deltas and modifiers.
void SendWheel(QWidget* Widget, QPoint Global, QPoint Angle, QPoint Pixels,
               Qt::KeyboardModifiers Modifiers) {
  // The local position is worked out from the global one at each call. A second event sent after a
  // zoom or scroll thus still lands on the same spot of the screen, although the widget has moved
  // under it. Null Pixels stand for a notched mouse wheel, others for a trackpad.
  QWheelEvent Event(Widget->mapFromGlobal(Global), Global, Pixels, Angle, Qt::NoButton, Modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Widget, &Event);
}

// Sends Widget a mouse event at global position Global.
void SendMouse(QWidget* Widget, QEvent::Type Type, QPoint Global, Qt::MouseButton Button,
               Qt::MouseButtons Buttons) {
  // Global positions matter for a drag: the image moves under the pointer while it is panned, so a
  // fixed local position would drift along with it.
  QMouseEvent Event(Type, Widget->mapFromGlobal(Global), Global, Button, Buttons, Qt::NoModifier);
  QApplication::sendEvent(Widget, &Event);
}

// A shown view of a 400 by 400 image in a 200 by 200 window, not fitted to the image.
void ShowLargeImage(TViewImageForm& View) {
  // Auto Resize is on in a window without stored settings, so one trigger switches it off. This
  // has to come before RefreshView, which would otherwise fit the window to the image.
  View.AutoResize1->trigger();
  View.resize(200, 200);
  View.GetBitmap() = SolidBitmap(400, 400);
  View.RefreshView();
}

// Writes Values into the settings group of the first view window, as an earlier run would have.
void WriteViewSettings(std::initializer_list<std::pair<const char*, QString>> Values) {
  // Call this before the window is constructed, because the constructor is what reads the group.
  // The values are strings, the form in which the window's own settings are read back below.
  QSettings Settings = WindowSettings();
  Settings.beginGroup(QStringLiteral("ViewImageForm"));
  for (const auto& [Key, Value] : Values) Settings.setValue(QString::fromLatin1(Key), Value);
}

}  // namespace

// QTest runs the private slots in order, using the slots named _data to fill the tables of the
// tests they are named after, and calls init() before each test and again before each table row.
// The clipboard is also shared between tests and is not reset, so a test that pastes fills it
// first.
class TViewImageFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // The windows of the previous test stored their place and zoom when they went. Left there, the
    // next window would restore them instead of starting from its layout.
    WindowSettings().clear();
    // Drops all answers and recorded calls. Without an OpenAnswer the open dialog counts as
    // cancelled, and the same holds for the other dialogs whose answers are left unset.
    Recorder = TDialogRecorder();
  }

  // The sizes in panels 0 and 1 are layout text, not measurements: the bitmap is still empty at
  // the end of the checks. They stay until an image is loaded.
  void NewWindowShowsTheLayoutTexts() {
    TViewImageForm View;
    QCOMPARE(View.windowTitle(), QStringLiteral("Image View"));
    QCOMPARE(Panel(View, 0), QStringLiteral("(1000*1000*24bpp)"));
    QCOMPARE(Panel(View, 1), QStringLiteral("(1000*1000)"));
    QCOMPARE(Panel(View, 2), QStringLiteral("ZOOM"));
    QCOMPARE(View.ToolMode, TToolMode::tmZoom);
    QVERIFY(View.Zoom1->isChecked());
    QVERIFY(View.AutoResize1->isChecked());
    QVERIFY(View.ShowStatus1->isChecked());
    QVERIFY(!View.Stretch1->isChecked());
    QCOMPARE(View.ZoomRatio, 0);
    QCOMPARE(View.NextImageNumber, 1);
    QVERIFY(View.GetBitmap().Empty());
    QCOMPARE(View.Image->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(View.Image->cursor().hotSpot(), QPoint(14, 15));
    QCOMPARE(View.pos(), QPoint(2, 133));
  }

  // Rows name their item by text, since this function fills the table before the test has made its
  // window; the test then looks the action up in that window.
  void MenuItemsHaveTheirCaptionsAndShortcuts_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Caption");
    QTest::addColumn<QKeySequence>("Shortcut");
    QTest::addColumn<bool>("HasGlyph");
    const auto Row = [](const char* Name, const char* Caption, QKeySequence Key, bool Glyph) {
      QTest::newRow(Name) << QString::fromLatin1(Name) << QString::fromLatin1(Caption) << Key
                          << Glyph;
    };
    Row("Open1", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), false);
    Row("SaveAs1", "Save &As", QKeySequence(Qt::CTRL | Qt::Key_S), false);
    Row("Close1", "&Close", QKeySequence(Qt::CTRL | Qt::Key_Q), false);
    Row("Copy1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), false);
    Row("Paste1", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), false);
    Row("Binarize1", "&Binarize...", QKeySequence(), false);
    // Captions are compared exactly, down to the two spaces in this one. The ampersand stands
    // before the mnemonic letter and is part of the text.
    Row("Less1", "&Less  Zoom", QKeySequence(Qt::Key_F5), true);
    Row("More1", "&More Zoom", QKeySequence(Qt::Key_F6), true);
    Row("GotoZOOM1", "Goto Zoom", QKeySequence(), false);
    Row("Zoom111", "&Zoom = 0 (1:1)", QKeySequence(Qt::Key_F8), true);
    Row("FullWindowPreview1", "&Full Screen Preview", QKeySequence(Qt::Key_F9), true);
    Row("ImageInfo1", "Image &Info", QKeySequence(Qt::Key_F1), true);
    Row("Zoom1", "Zoom", QKeySequence(), false);
    Row("Length1", "Line Length", QKeySequence(), false);
    Row("Pointer1", "Pointer", QKeySequence(), false);
    Row("SelectRectangle1", "Select Rectangle", QKeySequence(), false);
    Row("Stretch1", "Stretch Image to Window", QKeySequence(), false);
    Row("AutoResize1", "Fit to Image (Auto Resize)", QKeySequence(), false);
    Row("ShowStatus1", "Show Status", QKeySequence(), false);
    Row("ResetWindow1", "Reset Window", QKeySequence(), false);
    Row("About1", "About", QKeySequence(), false);
  }

  void MenuItemsHaveTheirCaptionsAndShortcuts() {
    QFETCH(QString, Name);
    QFETCH(QString, Caption);
    QFETCH(QKeySequence, Shortcut);
    QFETCH(bool, HasGlyph);
    TViewImageForm View;
    const std::map<QString, QAction*> Items{{"Open1", View.Open1},
                                            {"SaveAs1", View.SaveAs1},
                                            {"Close1", View.Close1},
                                            {"Copy1", View.Copy1},
                                            {"Paste1", View.Paste1},
                                            {"Binarize1", View.Binarize1},
                                            {"Less1", View.Less1},
                                            {"More1", View.More1},
                                            {"GotoZOOM1", View.GotoZOOM1},
                                            {"Zoom111", View.Zoom111},
                                            {"FullWindowPreview1", View.FullWindowPreview1},
                                            {"ImageInfo1", View.ImageInfo1},
                                            {"Zoom1", View.Zoom1},
                                            {"Length1", View.Length1},
                                            {"Pointer1", View.Pointer1},
                                            {"SelectRectangle1", View.SelectRectangle1},
                                            {"Stretch1", View.Stretch1},
                                            {"AutoResize1", View.AutoResize1},
                                            {"ShowStatus1", View.ShowStatus1},
                                            {"ResetWindow1", View.ResetWindow1},
                                            {"About1", View.About1}};
    // at() throws on a name that the map lacks, so a row added to the table without an entry above
    // fails rather than being passed over.
    QAction* Item = Items.at(Name);
    QCOMPARE(Item->text(), Caption);
    QCOMPARE(Item->shortcut(), Shortcut);
    QCOMPARE(!Item->icon().isNull(), HasGlyph);
  }

  void MenusHaveTheirTitles() {
    TViewImageForm View;
    QCOMPARE(View.File1->title(), QStringLiteral("&File"));
    QCOMPARE(View.Edit1->title(), QStringLiteral("&Edit"));
    QCOMPARE(View.View1->title(), QStringLiteral("&View"));
    QCOMPARE(View.Tools1->title(), QStringLiteral("Tools"));
    QCOMPARE(View.Window1->title(), QStringLiteral("&Window"));
    QCOMPARE(View.Help1->title(), QStringLiteral("&Help"));
    QVERIFY(View.N3->isSeparator());
    QVERIFY(View.N4->isSeparator());
    // Comparing the list of actions fixes their order as well as the content, with the separator
    // N5 between Paste and Binarize.
    QCOMPARE(View.Edit1->actions(),
             QList<QAction*>({View.Copy1, View.Paste1, View.N5, View.Binarize1}));
    QVERIFY(View.N5->isSeparator());
  }

  // Both windows have to be alive together to get different sections. A window created after the
  // others have gone takes the plain name again, which the tests that read the ViewImageForm group
  // rely on.
  void SecondWindowGetsANumberedSection() {
    TViewImageForm First;
    TViewImageForm Second;
    QCOMPARE(First.SettingsSection, QStringLiteral("ViewImageForm"));
    QCOMPARE(Second.SettingsSection, QStringLiteral("ViewImageForm_1"));
  }

  void LoadImageShowsSizeFormatAndName() {
    TTempDir Dir;
    const std::string Path = SaveTestImage(Dir, "photo.bmp", SolidBitmap(5, 3));
    TViewImageForm View;
    View.LoadImage(Path);
    QCOMPARE(View.FileName, Path);
    QCOMPARE(View.windowTitle(), QStringLiteral("(photo.bmp)"));
    QCOMPARE(Panel(View, 0), QStringLiteral("(5*3*8bpp)"));
    QCOMPARE(View.ImageWidth, 5);
    QCOMPARE(View.ImageHeight, 3);
    // At zoom 0 the image control has exactly the bitmap's size.
    QCOMPARE(View.Image->size(), QSize(5, 3));
  }

  void LoadImageOfAMissingFileChangesNothing() {
    TTempDir Dir;
    TViewImageForm View;
    View.LoadImage(Dir.File("absent.bmp"));
    // File name, caption and size panel are what a successful load sets, as the test above shows;
    // here all three still hold their values from construction.
    QVERIFY(View.FileName.empty());
    QCOMPARE(View.windowTitle(), QStringLiteral("Image View"));
    QCOMPARE(Panel(View, 0), QStringLiteral("(1000*1000*24bpp)"));
  }

  void FailedOpenShowsTheErrorAndKeepsTheImage() {
    TTempDir Dir;
    const std::string Good = SaveTestImage(Dir, "good.bmp", SolidBitmap(5, 3));
    const std::string Broken = Dir.File("broken.bmp");
    // The text begins with the two letters of the BMP signature but has no valid header after
    // them, so the failure comes from reading the content and not from a file that is absent.
    WriteFileBytes(Broken, "BM this is not a bitmap");
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    View.LoadImage(Good);
    // A copy and not a reference, so that the comparison at the end notices any change to the
    // pixels.
    const TBitmap Before = View.GetBitmap();

    Recorder.OpenAnswer = QString::fromStdString(Broken);
    View.Open1->trigger();
    QCOMPARE(Recorder.Criticals.size(), 1);
    // The message names the file before what is wrong with it.
    QVERIFY(Recorder.Criticals[0].startsWith(QString::fromStdString(Broken + ": ")));
    // The 2 stands for the colon and the space: a message that ends after the file name is not
    // enough.
    QVERIFY(Recorder.Criticals[0].size() > static_cast<qsizetype>(Broken.size() + 2));
    QCOMPARE(View.FileName, Good);
    QCOMPARE(View.windowTitle(), QStringLiteral("(good.bmp)"));
    QVERIFY(View.GetBitmap() == Before);
  }

  // Every conformance file and fuzz input, under each image extension: it opens, or the error
  // box shows a message and the window keeps its image, name and caption.
  void EveryCorpusFileOpensOrShowsAMessage() {
    TTempDir Dir;
    const std::string Good = SaveTestImage(Dir, "good.bmp", SolidBitmap(5, 3));
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    // The list is taken once and its size checked after the loop. Files are tried under a copy's
    // name, so the corpus itself is never opened by the window.
    const std::vector<std::string> Files = CorpusFiles();
    for (const std::string& File : Files) {
      for (const char* Extension : {".bmp", ".jpg", ".gif"}) {
        const std::string Copy = Dir.File("input" + std::string(Extension));
        std::filesystem::copy_file(File, Copy, std::filesystem::copy_options::overwrite_existing);
        // Loading the good image again gives each attempt the same start. Otherwise a file that
        // opened would become the image that the next failure is compared with.
        View.LoadImage(Good);
        const TBitmap Before = View.GetBitmap();
        const auto Messages = Recorder.Criticals.size();
        Recorder.OpenAnswer = QString::fromStdString(Copy);
        View.Open1->trigger();
        // The name changes when an open succeeds, so this tells the two allowed outcomes apart.
        // What an opened file looks like is not checked here.
        if (View.FileName == Copy) continue;
        // Exactly one new message: a silent failure and a doubled error box both fail, and the
        // corpus file is named in the output because the copy's name says nothing.
        QVERIFY2(Recorder.Criticals.size() == Messages + 1, File.c_str());
        QVERIFY2(!Recorder.Criticals.back().isEmpty(), File.c_str());
        QCOMPARE(View.FileName, Good);
        QCOMPARE(View.windowTitle(), QStringLiteral("(good.bmp)"));
        QVERIFY2(View.GetBitmap() == Before, File.c_str());
      }
    }
    // Guards against an empty list: if the corpus were not found, the loop would pass without
    // having checked anything.
    QVERIFY(Files.size() > 100);
  }

  void OpenOffersTheFiltersAndReportsCancel() {
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    // No OpenAnswer is set, so the dialog is cancelled and OpenImage returns false. The folder it
    // was offered is empty, because nothing has been opened and no settings are stored.
    QVERIFY(!View.OpenImage());
    QCOMPARE(Recorder.OpenCalls, 1);
    QCOMPARE(Recorder.OpenFolder, QString());
    // The first parentheses of an entry belong to its caption and the last ones hold the patterns
    // that are matched. Both letter cases are listed, so A.BMP and a.bmp are both found.
    QCOMPARE(
        Recorder.OpenFilters,
        QStringList(
            {"All Files (*.*) (*)", "BitMap (*.BMP) (*.BMP *.bmp)",
             "JPEG (*.JPG; *.JPEG) (*.JPG *.jpg *.JPEG *.jpeg)", "GIF (*.GIF) (*.GIF *.gif)",
             "TIFF (*.TIF; *.TIFF) (*.TIF *.tif *.TIFF *.tiff)", "PNG (*.PNG) (*.PNG *.png)",
             "JPEG 2000 (*.JP2; *.J2K; *.J2C; *.JPX) (*.JP2 *.jp2 *.J2K *.j2k *.J2C *.j2c *.JPX "
             "*.jpx)"}));

    TTempDir Dir;
    Recorder.OpenAnswer = QString::fromStdString(SaveTestImage(Dir, "a.bmp", SolidBitmap(2, 2)));
    QVERIFY(View.OpenImage());
    QCOMPARE(View.windowTitle(), QStringLiteral("(a.bmp)"));
  }

  // The zoom runs from -5 to 5. A request outside is ignored rather than cut to the limit: asking
  // for 100 at zoom 2 leaves 2, not 5.
  void SetZoomIgnoresRequestsOutsideTheRange_data() {
    QTest::addColumn<int>("Start");
    QTest::addColumn<int>("Request");
    QTest::addColumn<int>("Expected");
    QTest::newRow("SixAtFive") << 5 << 6 << 5;
    QTest::newRow("HundredAtTwo") << 2 << 100 << 2;
    QTest::newRow("LowestFromZero") << 0 << -5 << -5;
  }

  void SetZoomIgnoresRequestsOutsideTheRange() {
    QFETCH(int, Start);
    QFETCH(int, Request);
    QFETCH(int, Expected);
    TViewImageForm View;
    View.GetBitmap() = SolidBitmap(64, 64);
    View.RefreshView();
    View.SetZoom(Start);
    View.SetZoom(Request);
    QCOMPARE(View.ZoomRatio, Expected);
    // The control follows the zoom that is in force, not the one requested: for 64 pixels that is
    // 2048 at zoom 5, 256 at zoom 2 and 2 at zoom -5.
    QCOMPARE(View.Image->width(), static_cast<int>(ScaledSize(64, Expected)));
  }

  // The image is 5 by 3. At zoom -1 that is 2.5 by 1.5, and both halves go to the even 2. At zoom
  // -2 it is 1.25 by 0.75, which rounds to 1 by 1. At zoom 2 it is multiplied by four, with
  // nothing to round.
  void ScaledSizeRoundsHalvesToEven_data() {
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<QSize>("Expected");
    QTest::newRow("MinusOne") << -1 << QSize(2, 2);
    QTest::newRow("MinusTwo") << -2 << QSize(1, 1);
    QTest::newRow("Two") << 2 << QSize(20, 12);
  }

  void ScaledSizeRoundsHalvesToEven() {
    QFETCH(int, Zoom);
    QFETCH(QSize, Expected);
    TViewImageForm View;
    View.GetBitmap() = SolidBitmap(5, 3);
    View.RefreshView();
    View.SetZoom(Zoom);
    QCOMPARE(QSize(View.ScaledWidth, View.ScaledHeight), Expected);
    QCOMPARE(View.Image->size(), Expected);
  }

  void WindowFitsTheScaledImage() {
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(100, 80);
    View.RefreshView();
    // The status bar lies inside the client area, so the window has to be taller than the image by
    // the bar's height for the viewport to come out at exactly 100 by 80.
    QCOMPARE(ClientSize(View), QSize(100, 80 + View.StatusBar->height()));
    QCOMPARE(View.ScrollBox->viewport()->size(), QSize(100, 80));

    View.ShowStatus1->trigger();
    QVERIFY(View.StatusBar->isHidden());
    // Hiding the bar does not fit the window again: the client area keeps its old height until the
    // next rescale. SetZoom(1) then fits to 200 by 160 with no share for the bar.
    QCOMPARE(ClientSize(View), QSize(100, 80 + View.StatusBar->height()));
    View.SetZoom(1);
    QCOMPARE(ClientSize(View), QSize(200, 160));
  }

  void WindowTooLargeForTheScreenStopsShortOfItsEdges() {
    const QSize Screen = QGuiApplication::primaryScreen()->size();
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(Screen.width(), Screen.height());
    View.RefreshView();
    const QRect Outer = View.frameGeometry();
    // The window keeps its top-left corner, and its client size is what remains of the screen
    // minus 40 to the right and 100 below. On a screen 1000 pixels wide with the window at left 2,
    // the client width is 1000 - 2 - 40 = 958.
    QCOMPARE(ClientSize(View),
             QSize(Screen.width() - Outer.left() - 40, Screen.height() - Outer.top() - 100));
  }

  void AutoResizeOffKeepsTheWindowSize() {
    TShownWindow<TViewImageForm> View;
    View.AutoResize1->trigger();
    QVERIFY(!View.AutoResize);
    // Taken after Auto Resize went off, so the refresh below is the one thing that could change
    // it.
    const QSize Before = View.size();
    View.GetBitmap() = SolidBitmap(100, 80);
    View.RefreshView();
    QCOMPARE(View.size(), Before);

    // Switching it on again fits at once.
    View.AutoResize1->trigger();
    QVERIFY(View.AutoResize);
    QCOMPARE(ClientSize(View), QSize(100, 80 + View.StatusBar->height()));
  }

  // With no image the scaled size is 0 by 0. The second trigger switches Auto Resize on again and
  // fits at once, which leaves only the status bar's height below the menu bar.
  void AutoResizeBeforeAnyImageFitsToNothing() {
    TShownWindow<TViewImageForm> View;
    View.AutoResize1->trigger();
    View.AutoResize1->trigger();
    QCOMPARE(ClientSize(View), QSize(0, View.StatusBar->height()));
  }

  // A zoom set by command brings the pixel last under the mouse to the viewport's top-left corner.
  // Pixel (100, 50) lies at (200, 100) once the zoom is 1, so these are the scroll values, unless
  // a bar ends earlier. Ctrl and the wheel behave differently: they keep the pixel under the
  // cursor.
  void RescaleScrollsToTheLastMousePosition() {
    TShownWindow<TViewImageForm> View;
    View.AutoResize1->trigger();
    View.resize(150, 120);
    View.GetBitmap() = SolidBitmap(200, 100);
    View.RefreshView();
    HoverAt(View.Image, QPoint(100, 50));
    QCOMPARE(View.CursorPoint, (TPoint{100, 50}));
    View.SetZoom(1);
    QScrollBar* H = View.ScrollBox->horizontalScrollBar();
    QScrollBar* V = View.ScrollBox->verticalScrollBar();
    QCOMPARE(H->value(), std::min(200, H->maximum()));
    QCOMPARE(V->value(), std::min(100, V->maximum()));
    // Without this check a scroll bar with maximum 0 would satisfy the comparison above, and
    // nothing would have scrolled.
    QVERIFY(H->value() > 0);
  }

  // Control positions are divided by 2^Zoom and rounded with halves to even. At zoom 1, (5, 3)
  // gives 2.5 and 1.5, both of which become 2; at zoom -1, (7, 4) is doubled to (14, 8). The text
  // pads each number to three characters.
  void MouseMoveShowsTheImagePixel_data() {
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<QPoint>("At");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("ZoomOne") << 1 << QPoint(5, 3) << QStringLiteral("(  2,  2)");
    QTest::newRow("ZoomMinusOne") << -1 << QPoint(7, 4) << QStringLiteral("( 14,  8)");
    QTest::newRow("OneToOne") << 0 << QPoint(12, 34) << QStringLiteral("( 12, 34)");
  }

  void MouseMoveShowsTheImagePixel() {
    QFETCH(int, Zoom);
    QFETCH(QPoint, At);
    QFETCH(QString, Expected);
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(100, 100);
    View.RefreshView();
    View.SetZoom(Zoom);
    HoverAt(View.Image, At);
    QCOMPARE(Panel(View, 1), Expected);
  }

  // Tool is both the value of TToolMode and the index into the test's Items array, so the two have
  // to stay in the same order. HotSpot counts for the bitmap cursors only; the other rows leave it
  // at its default.
  void ToolItemsSetModeCursorAndName_data() {
    QTest::addColumn<int>("Tool");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<int>("Shape");
    QTest::addColumn<QPoint>("HotSpot");
    QTest::newRow("LineLength") << 1 << "LINE LENGTH" << int(Qt::CrossCursor) << QPoint();
    QTest::newRow("Pointer") << 2 << "POINTER" << int(Qt::PointingHandCursor) << QPoint();
    QTest::newRow("Rectangle") << 3 << "RECTANGLE" << int(Qt::BitmapCursor) << QPoint(15, 15);
    QTest::newRow("Zoom") << 0 << "ZOOM" << int(Qt::BitmapCursor) << QPoint(14, 15);
  }

  void ToolItemsSetModeCursorAndName() {
    QFETCH(int, Tool);
    QFETCH(QString, Name);
    QFETCH(int, Shape);
    QFETCH(QPoint, HotSpot);
    TViewImageForm View;
    // Starts from another tool, since Zoom is what a new window has anyway and its row would
    // otherwise pass without any change.
    View.SelectRectangle1->trigger();
    const std::array<QAction*, 4> Items{View.Zoom1, View.Length1, View.Pointer1,
                                        View.SelectRectangle1};
    Items[static_cast<size_t>(Tool)]->trigger();
    QCOMPARE(static_cast<int>(View.ToolMode), Tool);
    QCOMPARE(Panel(View, 2), Name);
    QCOMPARE(static_cast<int>(View.Image->cursor().shape()), Shape);
    if (Shape == Qt::BitmapCursor) {
      QCOMPARE(View.Image->cursor().hotSpot(), HotSpot);
      QCOMPARE(View.Image->cursor().bitmap().size(), QSize(32, 32));
    }
    // The items exclude one another: the chosen one is checked and the other three are not.
    for (size_t I = 0; I < Items.size(); ++I)
      QCOMPARE(Items[I]->isChecked(), static_cast<int>(I) == Tool);
  }

  // The left button zooms in, the right one out and the middle one back to 0, so the zoom goes 0,
  // 1, 0, -1, 0. The position (2, 2) stays inside the control throughout, even at zoom -1, where
  // it is 10 by 10.
  void ZoomToolClicksChangeTheZoom() {
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(20, 20);
    View.RefreshView();
    HoverAt(View.Image, QPoint(2, 2));
    QTest::mouseClick(View.Image, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(View.ZoomRatio, 1);
    QCOMPARE(Panel(View, 2), QStringLiteral("ZOOM RATIO (1)"));
    QTest::mouseClick(View.Image, Qt::RightButton, {}, QPoint(2, 2));
    QTest::mouseClick(View.Image, Qt::RightButton, {}, QPoint(2, 2));
    QCOMPARE(Panel(View, 2), QStringLiteral("ZOOM RATIO (-1)"));
    // A middle click without movement is the tool's; the same button dragged pans the image
    // instead, in any tool.
    QTest::mouseClick(View.Image, Qt::MiddleButton, {}, QPoint(2, 2));
    QCOMPARE(View.ZoomRatio, 0);
    View.SetZoom(5);
    // At the upper limit the click changes nothing, but the panel still reports the zoom.
    QTest::mouseClick(View.Image, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(Panel(View, 2), QStringLiteral("ZOOM RATIO (5)"));
  }

  // An angle of 120 is one notch of a mouse wheel, and Pixels are filled in for trackpad events.
  // Scroll is an exact position in the Ctrl rows; in the other two it just tells which axis moves.
  // The image is 400 by 400 in a 200 by 200 window.
  void WheelZoomsOrScrolls_data() {
    QTest::addColumn<QList<QPoint>>("Angles");
    QTest::addColumn<QList<QPoint>>("Pixels");
    QTest::addColumn<int>("Modifiers");
    QTest::addColumn<int>("Zoom");
    QTest::addColumn<QPoint>("Scroll");
    const int Ctrl = Qt::ControlModifier;
    const QPoint None;
    // The cursor is over image pixel (50, 60); zooming keeps it there.
    QTest::newRow("CtrlNotchIn") << QList<QPoint>{{0, 120}} << QList<QPoint>{None} << Ctrl << 1
                                 << QPoint(50, 60);
    // At zoom 2 image pixel (50, 60) lies at (200, 240) in the control. To keep it at (50, 60) in
    // the viewport the bars go to (150, 180). After one notch the same sum is (100, 120) - (50,
    // 60) = (50, 60).
    QTest::newRow("CtrlTwoNotchesIn") << QList<QPoint>{{0, 120}, {0, 120}}
                                      << QList<QPoint>{None, None} << Ctrl << 2 << QPoint(150, 180);
    // At zoom -1 the pixel lies at (25, 30), so keeping it under the cursor would need a negative
    // scroll position; the bars stop at 0.
    QTest::newRow("CtrlNotchOut") << QList<QPoint>{{0, -120}} << QList<QPoint>{None} << Ctrl << -1
                                  << QPoint(0, 0);
    // Small trackpad movements add up before they count. Here they come to 31 pixels and an angle
    // of 72, which is not yet a step. The next row reaches 75 pixels and 144, which is one step
    // and not three, although it also sends three events.
    QTest::newRow("CtrlGentleTrackpad")
        << QList<QPoint>{{0, 24}, {0, 24}, {0, 24}} << QList<QPoint>{{0, 10}, {0, 12}, {0, 9}}
        << Ctrl << 0 << QPoint(0, 0);
    QTest::newRow("CtrlTrackpadStep")
        << QList<QPoint>{{0, 48}, {0, 48}, {0, 48}} << QList<QPoint>{{0, 25}, {0, 25}, {0, 25}}
        << Ctrl << 1 << QPoint(50, 60);
    QTest::newRow("PlainWheel") << QList<QPoint>{{0, -120}} << QList<QPoint>{None} << 0 << 0
                                << QPoint(0, 1);
    QTest::newRow("ShiftWheel") << QList<QPoint>{{0, -120}} << QList<QPoint>{None}
                                << int(Qt::ShiftModifier) << 0 << QPoint(1, 0);
  }

  void WheelZoomsOrScrolls() {
    QFETCH(QList<QPoint>, Angles);
    QFETCH(QList<QPoint>, Pixels);
    QFETCH(int, Modifiers);
    QFETCH(int, Zoom);
    QFETCH(QPoint, Scroll);
    TShownWindow<TViewImageForm> View;
    ShowLargeImage(View);
    HoverAt(View.Image, QPoint(50, 60));
    // Taken once, before any event: the cursor stays where it is on the screen while the image
    // changes size beneath it.
    const QPoint Global = View.Image->mapToGlobal(QPoint(50, 60));
    for (qsizetype I = 0; I < Angles.size(); ++I)
      // A wheel event the image does not take goes on to the viewport.
      SendWheel((Modifiers & Qt::ControlModifier) ? static_cast<QWidget*>(View.Image)
                                                  : View.ScrollBox->viewport(),
                Global, Angles[I], Pixels[I], Qt::KeyboardModifiers(Modifiers));
    QCOMPARE(View.ZoomRatio, Zoom);
    QCOMPARE(View.ZoomPanel->text(), QString::fromStdString(FormatZoomLevel(Zoom)));
    const QPoint Scrolled(View.ScrollBox->horizontalScrollBar()->value(),
                          View.ScrollBox->verticalScrollBar()->value());
    if (Modifiers & Qt::ControlModifier) {
      QCOMPARE(Scrolled, Scroll);
      // The status panel shows the pixel under the cursor at the new zoom.
      const QPoint Over = View.Image->mapFromGlobal(Global);
      // After one notch in, the fixed cursor is over control position (100, 120), which at zoom 1
      // is image pixel (50, 60) again. Computing it from the moved control also covers the row
      // that zooms out, where the pixel cannot be kept.
      const TPoint Expected = CursorPointAt(Over.x(), Over.y(), Zoom);
      QCOMPARE(View.CursorPoint, Expected);
      QCOMPARE(Panel(View, 1), QString::fromStdString(FormatCursorPoint(Expected)));
    } else {
      // Scrolled along the one axis only.
      QCOMPARE(Scrolled.x() > 0, Scroll.x() > 0);
      QCOMPARE(Scrolled.y() > 0, Scroll.y() > 0);
    }
  }

  // Two ways to pan, the middle button alone and the left button with Space held, are crossed with
  // the four tools, which gives eight rows.
  void DraggingPansInEveryTool_data() {
    QTest::addColumn<QString>("Tool");
    QTest::addColumn<int>("Button");
    QTest::addColumn<bool>("Space");
    for (const char* Tool : {"Zoom1", "Length1", "Pointer1", "SelectRectangle1"}) {
      QTest::addRow("Middle%s", Tool)
          << QString::fromLatin1(Tool) << int(Qt::MiddleButton) << false;
      QTest::addRow("SpaceLeft%s", Tool)
          << QString::fromLatin1(Tool) << int(Qt::LeftButton) << true;
    }
  }

  void DraggingPansInEveryTool() {
    QFETCH(QString, Tool);
    QFETCH(int, Button);
    QFETCH(bool, Space);
    TShownWindow<TViewImageForm> View;
    ShowLargeImage(View);
    const std::map<QString, QAction*> Tools{{"Zoom1", View.Zoom1},
                                            {"Length1", View.Length1},
                                            {"Pointer1", View.Pointer1},
                                            {"SelectRectangle1", View.SelectRectangle1}};
    Tools.at(Tool)->trigger();
    int Selections = 0;
    // The pointer and rectangle tools report a pick through OnSelect, so the counter shows whether
    // a drag was mistaken for a click.
    View.OnSelect = [&Selections](TViewImageForm*) { ++Selections; };
    const QString ToolText = Panel(View, 2);
    // Starting at 100 on both axes leaves room to pan either way, which the drag needs as it goes
    // left and down.
    View.ScrollBox->horizontalScrollBar()->setValue(100);
    View.ScrollBox->verticalScrollBar()->setValue(100);
    HoverAt(View.Image, QPoint(150, 150));

    const auto Pressed = static_cast<Qt::MouseButton>(Button);
    // Space has to be down before the button is pressed for the left button to pan; it is released
    // after the button.
    if (Space) QTest::keyPress(&View, Qt::Key_Space);
    const QPoint Start = View.Image->mapToGlobal(QPoint(150, 150));
    SendMouse(View.Image, QEvent::MouseButtonPress, Start, Pressed, Pressed);
    // A move has no button of its own, so the held one is passed in the set of pressed buttons; on
    // release that set is empty again.
    SendMouse(View.Image, QEvent::MouseMove, Start + QPoint(-20, -10), Qt::NoButton, Pressed);
    // The distance counts from the press, not from the move before. The pointer ends 40 to the
    // left and 30 down, so the bars go to 100 + 40 = 140 and 100 - 30 = 70; adding up both offsets
    // would give 160 and 80.
    SendMouse(View.Image, QEvent::MouseMove, Start + QPoint(-40, 30), Qt::NoButton, Pressed);
    SendMouse(View.Image, QEvent::MouseButtonRelease, Start + QPoint(-40, 30), Pressed,
              Qt::NoButton);
    if (Space) QTest::keyRelease(&View, Qt::Key_Space);

    QCOMPARE(View.ScrollBox->horizontalScrollBar()->value(), 140);
    QCOMPARE(View.ScrollBox->verticalScrollBar()->value(), 70);
    // The drag ran no tool, and the pointer's pixel follows the image that moved under it.
    QCOMPARE(View.ZoomRatio, 0);
    QCOMPARE(Selections, 0);
    QCOMPARE(Panel(View, 2), ToolText);
    QCOMPARE(View.CursorPoint, (TPoint{150, 150}));
    QCOMPARE(Panel(View, 1), QStringLiteral("(150,150)"));
    // Without Space the left button is the tool's again.
    if (Space && Tool == QLatin1String("Pointer1")) {
      // The click has to count exactly once, which shows that releasing Space ended the panning
      // mode.
      QTest::mouseClick(View.Image, Qt::LeftButton, {}, QPoint(160, 120));
      QCOMPARE(Selections, 1);
    }
  }

  // Clicks set the two ends of the line in turn. The ends are kept in image pixels, so a change of
  // zoom in between does not move them.
  void LineLengthToolMeasuresBetweenClicks() {
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(40, 40);
    View.RefreshView();
    // At zoom 1 control positions are image pixels times two.
    View.SetZoom(1);
    View.Length1->trigger();
    // The hover comes first, as with a real mouse, so that the tracked cursor point is already at
    // the place of the click.
    const auto ClickAt = [&View](QPoint At) {
      HoverAt(View.Image, At);
      QTest::mouseClick(View.Image, Qt::LeftButton, {}, At);
    };
    ClickAt({20, 40});
    QCOMPARE(Panel(View, 2), QStringLiteral("(10,20) -> (0,0) = 0.00 pixels"));
    ClickAt({26, 48});
    // From (10, 20) to (13, 24) it is 3 across and 4 down, so the length is 5.
    QCOMPARE(Panel(View, 2), QStringLiteral("(10,20) -> (13,24) = 5.00 pixels"));
    // Changing the tool or the zoom does not reset the measurement.
    View.Zoom1->trigger();
    View.SetZoom(3);
    View.SetZoom(1);
    View.Length1->trigger();
    // The third click sets the first end again and keeps the second. Position 1 at zoom 1 is half
    // a pixel and rounds to the even 0. The length is worked out by the click that sets the second
    // end, so the text still shows the 5.00 of the pair before.
    ClickAt({1, 1});
    QCOMPARE(Panel(View, 2), QStringLiteral("(0,0) -> (13,24) = 5.00 pixels"));
  }

  void PointerPickStoresThePointAndFiresOnSelect_data() {
    QTest::addColumn<bool>("Rectangle");
    QTest::newRow("Pointer") << false;
    QTest::newRow("Rectangle") << true;
  }

  void PointerPickStoresThePointAndFiresOnSelect() {
    QFETCH(bool, Rectangle);
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(2, 2);
    View.RefreshView();
    View.SetZoom(2);
    TViewImageForm* Sender = nullptr;
    // A value that no click on the image gives, so a handler that never ran cannot pass for a
    // correct point.
    TPoint Seen{-9, -9};
    View.OnSelect = [&](TViewImageForm* From) {
      Sender = From;
      // Reads the point from the window inside the handler: SelectedPoint has to be stored before
      // OnSelect fires.
      Seen = From->SelectedPoint;
    };
    (Rectangle ? View.SelectRectangle1 : View.Pointer1)->trigger();
    // One past the last column and row: not clamped to the bitmap.
    HoverAt(View.Image, QPoint(7, 7));
    // The 2 by 2 image is 8 by 8 at zoom 2. Position 7 is 7 / 4 = 1.75 image pixels, which rounds
    // to 2, while the last column and row are 1. A handler of OnSelect has to expect such a point.
    QTest::mouseClick(View.Image, Qt::LeftButton, {}, QPoint(7, 7));
    QCOMPARE(Sender, &View);
    QCOMPARE(Seen, (TPoint{2, 2}));
    QCOMPARE(View.SelectedPoint, (TPoint{2, 2}));
    QCOMPARE(Panel(View, 2), QStringLiteral("POINT (  2,  2)"));
  }

  void PickWithoutOnSelectOnlyShowsThePoint() {
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(20, 20);
    View.RefreshView();
    View.Pointer1->trigger();
    HoverAt(View.Image, QPoint(4, 5));
    // OnSelect is not set here, so the window has to check for that before calling it. The right
    // button picks a point just as the left one does.
    QTest::mouseClick(View.Image, Qt::RightButton, {}, QPoint(4, 5));
    QCOMPARE(View.SelectedPoint, (TPoint{4, 5}));
    QCOMPARE(Panel(View, 2), QStringLiteral("POINT (  4,  5)"));
  }

  void ImageIsDrawnScaledNearestNeighbour() {
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = MakeRaster({"#.", ".#"});
    View.RefreshView();
    View.SetZoom(2);
    const QImage Shot = View.Image->grab().toImage();
    // At zoom 2 an image pixel becomes a block of 4 by 4. The samples lie on both sides of the
    // block borders, at 3 and 4, where any smoothing would show as gray.
    QCOMPARE(Shot.size(), QSize(8, 8));
    QCOMPARE(Shot.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(Shot.pixelColor(3, 3), QColor(Qt::black));
    QCOMPARE(Shot.pixelColor(4, 0), QColor(Qt::white));
    QCOMPARE(Shot.pixelColor(7, 7), QColor(Qt::black));
    QCOMPARE(Shot.pixelColor(4, 4), QColor(Qt::black));
    QCOMPARE(Shot.pixelColor(0, 4), QColor(Qt::white));
  }

  void MarkersAreDrawnOverTheImageAndClearedByANewImage() {
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(40, 40);
    View.RefreshView();
    View.Image->AddMarker({20, 20});
    const QImage Shot = View.Image->grab().toImage();
    QCOMPARE(Shot.pixelColor(20, 20), QColor(Qt::red));
    QCOMPARE(Shot.pixelColor(5, 5), QColor(Qt::white));

    View.GetBitmap() = SolidBitmap(10, 10);
    QGuiApplication::clipboard()->setImage(QImage(3, 3, QImage::Format_RGB32));
    // Pasting puts a new image into the view, and marker positions of the old image mean nothing
    // on it.
    View.PasteImage();
    QVERIFY(View.Image->Markers().empty());
  }

  void StretchFillsTheViewportUntilTheNextRescale() {
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(30, 20);
    View.RefreshView();
    // With Auto Resize on, the window would be fitted to the image and the viewport would leave
    // nothing to stretch into.
    View.AutoResize1->trigger();
    View.resize(300, 200);
    View.Stretch1->trigger();
    QVERIFY(View.Stretch1->isChecked());
    // Stretching sets the control's size without touching the zoom, which the next command still
    // starts from.
    QCOMPARE(View.Image->size(), View.ScrollBox->viewport()->size());
    QCOMPARE(View.ZoomRatio, 0);

    View.More1->trigger();
    // More Zoom goes from 0 to 1, and the rescale ends the stretching: 30 by 20 doubled is 60 by
    // 40.
    QVERIFY(!View.Stretch1->isChecked());
    QCOMPARE(View.Image->size(), QSize(60, 40));

    View.Stretch1->trigger();
    // The second trigger switches stretching off, which brings back the size that belongs to the
    // current zoom.
    View.Stretch1->trigger();
    QCOMPARE(View.Image->size(), QSize(60, 40));
  }

  void ZoomShortcutsWork() {
    TShownWindow<TViewImageForm> View;
    View.activateWindow();
    // Qt delivers shortcuts to the active window, so without this wait the keys below could be
    // lost.
    QVERIFY(QTest::qWaitForWindowActive(&View));
    View.GetBitmap() = SolidBitmap(8, 8);
    View.RefreshView();
    QTest::keyClick(&View, Qt::Key_F6);
    QCOMPARE(View.ZoomRatio, 1);
    QCOMPARE(View.ZoomPanel->text(), QStringLiteral("Zoom 1 (2:1)"));
    QTest::keyClick(&View, Qt::Key_F5);
    // Two steps down from 1, passing through 0. The label gives the zoom and its scale: 2:1 at 1
    // and 1:2 at -1.
    QTest::keyClick(&View, Qt::Key_F5);
    QCOMPARE(View.ZoomRatio, -1);
    QCOMPARE(View.ZoomPanel->text(), QStringLiteral("Zoom -1 (1:2)"));
    QTest::keyClick(&View, Qt::Key_F8);
    QCOMPARE(View.ZoomRatio, 0);
    QCOMPARE(View.ZoomPanel->text(), QStringLiteral("Zoom 0 (1:1)"));
    QVERIFY(View.ZoomPanel->isVisible());
    // The zoom commands leave status panel 2 alone.
    QCOMPARE(Panel(View, 2), QStringLiteral("ZOOM"));
  }

  // A newly opened image starts at the zoom that fits it on the screen, whatever the zoom of
  // the image before: a small image after a large one is shown 1:1, not at the large one's
  // reduction, and a large one is reduced until the window fits the free screen.
  void NewImageStartsAtAZoomThatFitsTheScreen() {
    TTempDir Dir;
    const QRect Free = QGuiApplication::primaryScreen()->availableGeometry();
    // Three times the free width calls for a zoom of -2: at -1 the image would still be one and a
    // half times as wide as the free screen, at -2 it is three quarters of it. The height of one
    // half fits without any reduction.
    const std::string Large =
        SaveTestImage(Dir, "large.bmp", SolidBitmap(3 * Free.width(), Free.height() / 2));
    const std::string Small = SaveTestImage(Dir, "small.bmp", SolidBitmap(60, 40));
    TShownWindow<TViewImageForm> View;
    View.move(Free.topLeft() + QPoint(10, 10));
    // A zoom far from the expected one, to show that loading does not carry it over.
    View.SetZoom(3);
    QVERIFY(View.LoadImage(Large));
    QCOMPARE(View.ZoomRatio, -2);
    QCOMPARE(View.ZoomPanel->text(), QStringLiteral("Zoom -2 (1:4)"));
    QVERIFY(View.frameGeometry().right() <= Free.right());
    QVERIFY(View.frameGeometry().bottom() <= Free.bottom());
    // A maximum of 0 means that the whole width is visible, so the window was not merely cut to
    // fit the screen.
    QCOMPARE(View.ScrollBox->horizontalScrollBar()->maximum(), 0);
    QVERIFY(View.LoadImage(Small));
    QCOMPARE(View.ZoomRatio, 0);
    QCOMPARE(View.Image->size(), QSize(60, 40));
  }

  // More at 5 would ask for 6 and Less at -5 for -6; both are outside the range and are ignored.
  void ZoomCommandsStopAtTheLimits() {
    TViewImageForm View;
    View.GetBitmap() = SolidBitmap(8, 8);
    View.RefreshView();
    View.SetZoom(5);
    View.More1->trigger();
    QCOMPARE(View.ZoomRatio, 5);
    View.SetZoom(-5);
    View.Less1->trigger();
    QCOMPARE(View.ZoomRatio, -5);
    View.Zoom111->trigger();
    QCOMPARE(View.ZoomRatio, 0);
  }

  // The zoom starts at 1; a cancelled input box changes nothing and shows no error.
  void GotoZoomConvertsTheText_data() {
    QTest::addColumn<bool>("Confirmed");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<int>("Expected");
    QTest::addColumn<QString>("Error");
    // The text is converted first and checked for range afterwards. 9 is a valid number, so
    // SetZoom ignores it without a message, while 2.5 and the empty text fail in the conversion
    // and show an error. A dollar sign introduces a hexadecimal number.
    QTest::newRow("Three") << true << "3" << 3 << QString();
    QTest::newRow("OutOfRange") << true << "9" << 1 << QString();
    QTest::newRow("Hex") << true << "$2" << 2 << QString();
    QTest::newRow("Fraction") << true << "2.5" << 1 << "'2.5' is not a valid integer value";
    QTest::newRow("Empty") << true << "" << 1 << "'' is not a valid integer value";
    QTest::newRow("Cancelled") << false << "4" << 1 << QString();
  }

  void GotoZoomConvertsTheText() {
    QFETCH(bool, Confirmed);
    QFETCH(QString, Text);
    QFETCH(int, Expected);
    QFETCH(QString, Error);
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    View.GetBitmap() = SolidBitmap(8, 8);
    View.RefreshView();
    View.SetZoom(1);
    // Leaving TextAnswer unset is how the recorder cancels the input box; an empty text that was
    // confirmed is a different case with its own row.
    if (Confirmed) Recorder.TextAnswer = Text;
    View.GotoZOOM1->trigger();
    QCOMPARE(Recorder.TextTitle, QStringLiteral("Goto ZOOM"));
    QCOMPARE(Recorder.TextPrompt, QStringLiteral("Type new value [ -5 .. 5 ]"));
    QCOMPARE(View.ZoomRatio, Expected);
    // Compares the whole list, so a row without an error also shows that no box appeared.
    QCOMPARE(Recorder.Criticals, Error.isEmpty() ? QStringList() : QStringList{Error});
  }

  void CopyAndPasteGoThroughTheClipboard() {
    TViewImageForm Source;
    TViewImageForm Target;
    Target.Dialogs = Recorder.Hooks();
    Source.GetBitmap() = MakeRaster({"#..", ".#.", "..#", "###", "..."});
    Source.RefreshView();
    Source.Copy1->trigger();
    const QImage Clip = QGuiApplication::clipboard()->image();
    QCOMPARE(Clip.size(), QSize(3, 5));

    // Pasting gives a 24-bit bitmap here, although the copied raster has two colours, so the
    // pixels are compared as colours and not as palette indices.
    Target.Paste1->trigger();
    QCOMPARE(Target.windowTitle(), QStringLiteral("(Image1.bmp)"));
    QCOMPARE(Panel(Target, 0), QStringLiteral("(3*5*24bpp)"));
    QCOMPARE(Target.GetBitmap().PixelFormat(), TPixelFormat::pf24bit);
    QCOMPARE(Target.GetBitmap().PixelColor(0, 0), (TRGBColor{0, 0, 0}));
    QCOMPARE(Target.GetBitmap().PixelColor(1, 0), (TRGBColor{255, 255, 255}));
    Target.Paste1->trigger();
    QCOMPARE(Target.windowTitle(), QStringLiteral("(Image2.bmp)"));
    // Made-up names are counted per window: the source starts at Image1 although the target has
    // already used two numbers.
    Source.Paste1->trigger();
    QCOMPARE(Source.windowTitle(), QStringLiteral("(Image1.bmp)"));

    Target.ImageInfo1->trigger();
    // The last number is how many colours the format can hold, 2^24, with dots between the groups
    // of three digits.
    QCOMPARE(Recorder.Informations.last(),
             QStringLiteral("Image2.bmp\n[3 * 5]\n24 bit - 16.777.216"));
  }

  // Text is put on the clipboard first, because an image or an empty clipboard afterwards would
  // both show that Copy had touched it.
  void CopyOfAnEmptyImageLeavesTheClipboard() {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    TViewImageForm View;
    View.Copy1->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
  }

  void PasteWithoutAnImageDoesNothing() {
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    TViewImageForm View;
    View.Paste1->trigger();
    QVERIFY(View.GetBitmap().Empty());
    QVERIFY(View.FileName.empty());
    // A paste that brings nothing must not use up a number, or the first real one would be called
    // Image2.
    QCOMPARE(View.NextImageNumber, 1);
  }

  void ImageInfoShowsNameSizeAndFormat() {
    TTempDir Dir;
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    // With an empty bitmap there is nothing to describe, so no box appears at all.
    View.ImageInfo1->trigger();
    QVERIFY(Recorder.Informations.isEmpty());

    View.LoadImage(SaveTestImage(Dir, "photo.bmp", SolidBitmap(640, 480)));
    View.ImageInfo1->trigger();
    QCOMPARE(Recorder.Informations, QStringList{"photo.bmp\n[640 * 480]\n8 bit - 256"});
  }

  void SaveAsWritesTheChosenFile() {
    TTempDir Dir;
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    const std::string Original = SaveTestImage(Dir, "in.bmp", MakeRaster({"#.", ".#"}));
    View.LoadImage(Original);
    // Saving works on the bitmap and not on what is shown: the file has to come out as 2 by 2,
    // although the control is 16 by 16 at this zoom.
    View.SetZoom(3);
    const std::string Target = Dir.File("out.bmp");
    Recorder.SaveAnswer = QString::fromStdString(Target);
    View.SaveAs1->trigger();
    // The dialog gets the image's name and its folder separately, both taken from the path it was
    // loaded from.
    QCOMPARE(Recorder.SaveName, QStringLiteral("in.bmp"));
    QCOMPARE(Recorder.SaveFolder, QString::fromStdString(Dir.Path()));
    QCOMPARE(Recorder.SaveSuffix, QStringLiteral("bmp"));
    // The list differs from that of the open dialog: it offers ASCII output and has no JPEG 2000
    // entry.
    QCOMPARE(Recorder.SaveFilters,
             QStringList({"All Files (*.*) (*)", "BitMap (*.BMP) (*.BMP *.bmp)",
                          "JPEG (*.JPG; *.JPEG) (*.JPG *.jpg *.JPEG *.jpeg)",
                          "ASCII (*.DAT) (*.DAT *.dat)", "GIF (*.GIF) (*.GIF *.gif)",
                          "TIFF (*.TIF; *.TIFF) (*.TIF *.tif *.TIFF *.tiff)",
                          "PNG (*.PNG) (*.PNG *.png)"}));
    TBitmap Saved;
    QVERIFY(LoadImageFile(Target, Saved));
    QVERIFY(Saved == View.GetBitmap());
    // Saving changes neither the name nor the caption.
    QCOMPARE(View.FileName, Original);
    QCOMPARE(View.windowTitle(), QStringLiteral("(in.bmp)"));
  }

  void SaveAsAfterPasteProposesTheMadeUpName() {
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    View.Paste1->trigger();
    View.SaveAs1->trigger();
    QCOMPARE(Recorder.SaveName, QStringLiteral("Image1.bmp"));
    // A pasted image comes from no folder, so there is none to propose.
    QCOMPARE(Recorder.SaveFolder, QString());
  }

  // The save dialog's folder is set by the first Save As and kept; its name follows the image.
  void SaveAsKeepsItsFirstFolder() {
    TTempDir First;
    TTempDir Second;
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    View.LoadImage(SaveTestImage(First, "one.bmp", SolidBitmap(2, 2)));
    // No SaveAnswer is set, so both dialogs are cancelled. Showing the dialog once is enough to
    // fix its folder.
    View.SaveAs1->trigger();
    QCOMPARE(Recorder.SaveFolder, QString::fromStdString(First.Path()));
    View.LoadImage(SaveTestImage(Second, "two.bmp", SolidBitmap(2, 2)));
    View.SaveAs1->trigger();
    QCOMPARE(Recorder.SaveFolder, QString::fromStdString(First.Path()));
    QCOMPARE(Recorder.SaveName, QStringLiteral("two.bmp"));
  }

  void SaveAsErrorIsShown() {
    TTempDir Dir;
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    View.GetBitmap() = SolidBitmap(4, 4);
    View.RefreshView();
    // The folder does not exist, so writing fails after the dialog has been confirmed.
    Recorder.SaveAnswer = QString::fromStdString(Dir.File("no/such/folder/out.bmp"));
    View.SaveAs1->trigger();
    QCOMPARE(Recorder.Criticals.size(), 1);
  }

  void CloseHidesTheWindow() {
    TShownWindow<TViewImageForm> View;
    // The guard turns null if Close deletes the window. It lives on the stack here, so it may only
    // be hidden and is destroyed at the end of the scope.
    QPointer<TViewImageForm> Guard(&View);
    View.Close1->trigger();
    QVERIFY(Guard);
    QVERIFY(View.isHidden());
  }

  void AboutShowsAnInformationBox() {
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    View.About1->trigger();
    QCOMPARE(Recorder.Informations.size(), 1);
    QVERIFY(Recorder.Informations[0].contains(QStringLiteral("Image View")));
  }

  void FullScreenPreviewShowsACopyAndReturns() {
    TViewImageForm View;
    View.GetBitmap() = MakeRaster({"#.", ".#"});
    View.RefreshView();
    const TBitmap Before = View.GetBitmap();
    QSize Shown;
    // The preview is modal, so the trigger below does not return until it closes. The timer has to
    // be set beforehand; it fires inside the preview's own event loop, looks at the picture and
    // closes the preview.
    QTimer::singleShot(0, [&Shown] {
      auto* Preview = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
      // If no preview is up, Shown keeps its invalid default and the comparison below fails.
      if (!Preview) return;
      Shown = Preview->Image->Picture().Empty()
                  ? QSize()
                  : QSize(Preview->Image->Picture().Width(), Preview->Image->Picture().Height());
      QTest::keyClick(Preview, Qt::Key_Escape);
    });
    View.FullWindowPreview1->trigger();
    QCOMPARE(Shown, QSize(2, 2));
    QVERIFY(View.GetBitmap() == Before);
    // The preview is made for one showing and must not stay behind as a child of the view.
    QVERIFY(View.findChildren<TPreviewForm*>().isEmpty());
  }

  void SettingsAreWrittenWhenTheWindowGoes() {
    TTempDir Dir;
    {
      // The inner scope matters: the settings are written when the window is destroyed, and they
      // are read right after it.
      TViewImageForm View;
      View.Dialogs = Recorder.Hooks();
      View.LoadImage(SaveTestImage(Dir, "a.bmp", SolidBitmap(20, 10)));
      View.SetZoom(-2);
      Recorder.SaveAnswer = QString::fromStdString(Dir.File("b.bmp"));
      View.SaveAs1->trigger();
      View.move(40, 150);
    }
    // This object is made after the window has gone and reads the group of the first window. The
    // two paths are the folders of the files opened and saved, without their names.
    QSettings Read = WindowSettings();
    Read.beginGroup(QStringLiteral("ViewImageForm"));
    QCOMPARE(Read.value("ZoomRatio").toString(), QStringLiteral("-2"));
    QCOMPARE(Read.value("Left").toString(), QStringLiteral("40"));
    QCOMPARE(Read.value("Top").toString(), QStringLiteral("150"));
    QVERIFY(Read.contains("Width"));
    QVERIFY(Read.contains("Height"));
    QCOMPARE(Read.value("OpenPath").toString(), QString::fromStdString(Dir.Path()));
    QCOMPARE(Read.value("SavePath").toString(), QString::fromStdString(Dir.Path()));
  }

  // The paths and the list of recent files are absent until something has been opened or saved.
  // Opening a window and closing it again therefore stores no empty folder.
  void UnusedWindowWritesOnlyItsPlaceAndZoom() {
    { TViewImageForm View; }
    QSettings Read = WindowSettings();
    Read.beginGroup(QStringLiteral("ViewImageForm"));
    QStringList Keys = Read.childKeys();
    // Sorted so that the comparison does not depend on the order in which childKeys returns them.
    Keys.sort();
    QCOMPARE(Keys, QStringList({"ClientHeight", "ClientWidth", "Height", "Left", "Top", "Width",
                                "ZoomRatio"}));
    QCOMPARE(Read.value("ZoomRatio").toString(), QStringLiteral("0"));
  }

  // A gray scan, 64 by 3: dark lines (value 30) in column 8, column 56 and row 1, on a background
  // that is bright (220) on the left half and dim (100) on the right half, as under uneven
  // light. The global threshold takes the dim background for line; the local one keeps it
  // background away from the edge of the light.
  void BinarizeMakesALineRaster_data() {
    QTest::addColumn<std::optional<int>>("Answer");
    QTest::addColumn<QStringList>("Expected");
    // The global result for rows 0 and 2: 8 + 1 + 23 + 32 = 64 columns. The line at column 56 is
    // lost in the dim half, which has turned black as a whole.
    const QString Dim = QString(8, '.') + '#' + QString(23, '.') + QString(32, '#');
    QTest::newRow("Otsu") << std::optional<int>(0) << QStringList({Dim, QString(64, '#'), Dim});
    // The local result: 8 + 1 + 23 + 3 + 21 + 1 + 7 = 64 columns. Columns 32 to 34, next to the
    // bright half, still count as line, but column 56 now stands out on its own.
    const QString Lit = QString(8, '.') + '#' + QString(23, '.') + QString(3, '#') +
                        QString(21, '.') + '#' + QString(7, '.');
    QTest::newRow("Sauvola") << std::optional<int>(1) << QStringList({Lit, QString(64, '#'), Lit});
    QTest::newRow("Cancelled") << std::optional<int>() << QStringList();
  }

  void BinarizeMakesALineRaster() {
    QFETCH(std::optional<int>, Answer);
    QFETCH(QStringList, Expected);
    TTempDir Dir;
    TBitmap Gray(64, 3, TPixelFormat::pf8bit);
    // The ramp maps each index to the gray of the same value, so the numbers written into the rows
    // below are brightness values directly.
    TPalette Ramp;
    for (int I = 0; I < 256; ++I) {
      const auto V = static_cast<uint8_t>(I);
      Ramp.push_back({V, V, V});
    }
    Gray.SetPalette(Ramp);
    for (int32_t Y = 0; Y < 3; ++Y)
      for (int32_t X = 0; X < 64; ++X) {
        const bool Line = X == 8 || X == 56 || Y == 1;
        // The line value is tested first, so the lines are equally dark in both halves and only
        // the background differs.
        Gray.ScanLine(Y)[X] = Line ? 30 : X < 32 ? 220 : 100;
      }
    TShownWindow<TViewImageForm> View;
    View.Dialogs = Recorder.Hooks();
    View.LoadImage(SaveTestImage(Dir, "scan.bmp", Gray));
    // The answer is the index into the list of methods, 0 for Otsu and 1 for Sauvola; an unset one
    // cancels the choice.
    Recorder.ItemAnswer = Answer;
    View.Binarize1->trigger();
    QCOMPARE(Recorder.ItemCalls, 1);
    QCOMPARE(Recorder.ItemTitle, QStringLiteral("Binarize"));
    QCOMPARE(Recorder.Items,
             QStringList({"Otsu (global)", "Sauvola (local, for unevenly lit scans)"}));
    // The cancelled row expects no raster. Pixels and caption have to be as they were after
    // loading, without the star that marks a change.
    if (Expected.isEmpty()) {
      QVERIFY(View.GetBitmap() == Gray);
      QCOMPARE(View.windowTitle(), QStringLiteral("(scan.bmp)"));
      return;
    }
    const TBitmap& Binary = View.GetBitmap();
    QCOMPARE(Binary.PixelFormat(), TPixelFormat::pf8bit);
    // The result is a line raster with index 0 for paper and index 1 for ink, whatever palette the
    // scan had.
    QVERIFY(Binary.Palette() == TPalette({{255, 255, 255}, {0, 0, 0}}));
    QStringList Art;
    for (const std::string& Row : RasterToArt(Binary)) Art << QString::fromStdString(Row);
    QCOMPARE(Art, Expected);
    QCOMPARE(View.windowTitle(), QStringLiteral("(scan.bmp) *"));
    QCOMPARE(Panel(View, 0), QStringLiteral("(64*3*8bpp)"));
    // A new image (the changed one not saved) is shown unchanged again.
    Recorder.QuestionAnswer = TQuestionAnswer::qaNo;
    View.LoadImage(SaveTestImage(Dir, "other.bmp", Gray));
    QCOMPARE(View.windowTitle(), QStringLiteral("(other.bmp)"));
  }

  // A changed (binarised) image asks before another replaces it, however that one comes: Yes
  // saves it through Save As first, No drops the change, Cancel or a cancelled save keeps it.
  void ChangedImageAsksBeforeItIsReplaced_data() {
    // ChooseFile tells whether the save dialog gets a file name or is cancelled, which makes a
    // difference after Yes only. Replaced is whether the other image is in the view afterwards.
    QTest::addColumn<QString>("Way");
    QTest::addColumn<TQuestionAnswer>("Answer");
    QTest::addColumn<bool>("ChooseFile");
    QTest::addColumn<bool>("Replaced");
    QTest::newRow("OpenYes") << kOpenByDialog << TQuestionAnswer::qaYes << true << true;
    QTest::newRow("OpenYesThenCancelTheDialog")
        << kOpenByDialog << TQuestionAnswer::qaYes << false << false;
    QTest::newRow("OpenNo") << kOpenByDialog << TQuestionAnswer::qaNo << false << true;
    QTest::newRow("OpenCancel") << kOpenByDialog << TQuestionAnswer::qaCancel << false << false;
    QTest::newRow("RecentNo") << kOpenByRecentFile << TQuestionAnswer::qaNo << false << true;
    QTest::newRow("RecentCancel") << kOpenByRecentFile << TQuestionAnswer::qaCancel << false
                                  << false;
    QTest::newRow("DropYes") << kOpenByDrop << TQuestionAnswer::qaYes << true << true;
    QTest::newRow("DropCancel") << kOpenByDrop << TQuestionAnswer::qaCancel << false << false;
  }

  void ChangedImageAsksBeforeItIsReplaced() {
    QFETCH(QString, Way);
    QFETCH(TQuestionAnswer, Answer);
    QFETCH(bool, ChooseFile);
    QFETCH(bool, Replaced);
    TTempDir Dir;
    const std::string Saved = Dir.File("saved.bmp");
    const std::string Other = SaveTestImage(Dir, "other.bmp", SolidBitmap(5, 5));
    TShownWindow<TViewImageForm> View;
    View.Dialogs = Recorder.Hooks();
    View.LoadImage(SaveTestImage(Dir, "scan.bmp", SolidBitmap(6, 4)));
    Recorder.ItemAnswer = 0;
    // Any binarised image counts as changed. The star in the caption confirms that the question
    // below has a reason to come up.
    View.Binarize1->trigger();
    QCOMPARE(View.windowTitle(), QStringLiteral("(scan.bmp) *"));

    Recorder.QuestionAnswer = Answer;
    if (ChooseFile) Recorder.SaveAnswer = QString::fromStdString(Saved);
    OpenImageBy(View, Way, Other, Recorder);
    QCOMPARE(Recorder.Questions, QStringList{"The image scan.bmp has changed. Save it?"});
    // Yes leads to the save dialog even in the row where that dialog is then cancelled; No and
    // Cancel never show it.
    QCOMPARE(Recorder.SaveCalls, Answer == TQuestionAnswer::qaYes ? 1 : 0);
    // The file is there exactly when a name was chosen, so neither No nor a cancelled save writes
    // anything.
    QCOMPARE(QFileInfo::exists(QString::fromStdString(Saved)), ChooseFile);
    QCOMPARE(View.windowTitle(),
             Replaced ? QStringLiteral("(other.bmp)") : QStringLiteral("(scan.bmp) *"));
    // The widths tell the images apart: the other one is 5 wide and the scan 6. This checks the
    // pixels' owner as well as the caption.
    QCOMPARE(View.GetBitmap().Width(), Replaced ? 5 : 6);
    // An unchanged image is replaced without a question.
    OpenImageBy(View, Way, Other, Recorder);
    // If the image was replaced, the new one is unchanged and the count stays at 1. If it was
    // kept, it is still changed and the second attempt asks again.
    QCOMPARE(Recorder.Questions.size(), Replaced ? 1 : 2);
  }

  void SavingTheChangedImageClearsItsMark() {
    TTempDir Dir;
    TShownWindow<TViewImageForm> View;
    View.Dialogs = Recorder.Hooks();
    View.LoadImage(SaveTestImage(Dir, "scan.bmp", SolidBitmap(6, 4)));
    Recorder.ItemAnswer = 0;
    View.Binarize1->trigger();
    QVERIFY(View.ImageChanged);
    Recorder.SaveAnswer = QString::fromStdString(Dir.File("binary.bmp"));
    View.SaveAs1->trigger();
    QVERIFY(!View.ImageChanged);
    // The star goes but the name stays scan.bmp: saving under another name does not rename the
    // image in the view.
    QCOMPARE(View.windowTitle(), QStringLiteral("(scan.bmp)"));
    // With nothing left to save, the query agrees at once and shows no question.
    QVERIFY(View.CloseImageQuery());
    QVERIFY(Recorder.Questions.isEmpty());
  }

  void BinarizeOfAnEmptyViewAsksNothing() {
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    View.Binarize1->trigger();
    // The check for an image comes before the choice of a method, so the list is not offered at
    // all.
    QCOMPARE(Recorder.ItemCalls, 0);
    QVERIFY(View.GetBitmap().Empty());
  }

  // A 30000 by 30000 one-bit scan takes 112 MB; the view wraps its rows as they are and paints
  // only the exposed part, at any zoom.
  void LargeOneBitImagePaintsFromItsRows() {
    TShownWindow<TViewImageForm> View;
    // Has to come before RefreshView, so that the window stays small and shows only part of the
    // image.
    View.AutoResize1->trigger();
    View.resize(300, 300);
    TBitmap Large(30000, 30000, TPixelFormat::pf1bit);
    Large.SetPalette({{255, 255, 255}, {0, 0, 0}});
    // Eight pixels share a byte, with the leftmost one in the highest bit. Column 29999 is in byte
    // 3749 at place 7, which is the lowest bit.
    Large.ScanLine(29999)[29999 / 8] = 0x01;  // the last pixel is black
    // Taken before the move, which hands the buffer over. The same address in DisplayImage further
    // down shows that the pixels were not copied.
    const uint8_t* Rows = Large.ScanLine(0);
    View.GetBitmap() = std::move(Large);
    View.RefreshView();
    QCOMPARE(Panel(View, 0), QStringLiteral("(30000*30000*1bpp)"));
    QCOMPARE(View.Image->DisplayImage().constBits(), Rows);
    // Grabs 10 by 10 pixels at the far corner, so (9, 9) is image pixel (29999, 29999) and (8, 9)
    // its white neighbour. Grabbing the whole control would need a picture of 900 million pixels.
    const QImage Corner = View.Image->grab(QRect(29990, 29990, 10, 10)).toImage();
    QCOMPARE(Corner.pixelColor(9, 9), QColor(Qt::black));
    QCOMPARE(Corner.pixelColor(8, 9), QColor(Qt::white));
    View.SetZoom(-5);
    // 30000 / 32 is 937.5, and the half goes to the even 938.
    QCOMPARE(View.Image->size(), QSize(938, 938));
    QCOMPARE(View.Image->DisplayImage().constBits(), Rows);
  }

  void SettingsAreReadBackEachWindowFromItsGroup() {
    TTempDir Dir;
    // Writes a group without client sizes, so Width and Height are what the window goes by.
    const auto Write = [](const char* Group, int Left, int Top, int Zoom, const QString& Folder) {
      QSettings Settings = WindowSettings();
      Settings.beginGroup(QString::fromLatin1(Group));
      Settings.setValue("Left", QString::number(Left));
      Settings.setValue("Top", QString::number(Top));
      Settings.setValue("Width", "300");
      Settings.setValue("Height", "200");
      Settings.setValue("ZoomRatio", QString::number(Zoom));
      Settings.setValue("OpenPath", Folder);
      Settings.setValue("SavePath", Folder + "/saved");
    };
    const QString Folder = QString::fromStdString(Dir.Path());
    Write("ViewImageForm", 40, 150, -2, Folder);
    Write("ViewImageForm_1", 400, 160, 3, Folder + "/other");
    // The owner deletes both windows at the end. They have to exist together, as the second gets
    // its own group only while the first one is there.
    QWidget Owner;
    auto* First = new TViewImageForm(&Owner);
    auto* Second = new TViewImageForm(&Owner);
    QVERIFY(First->SettingsRestored);
    QVERIFY(Second->SettingsRestored);
    QCOMPARE(First->pos(), QPoint(40, 150));
    QCOMPARE(First->size(), QSize(300, 200));
    QCOMPARE(First->ZoomRatio, -2);
    QCOMPARE(Second->pos(), QPoint(400, 160));
    QCOMPARE(Second->ZoomRatio, 3);
    // The folder for saving is read apart from the one for opening, hence the different ending.
    QCOMPARE(Second->SaveDialogInitialDir, Dir.Path() + "/other/saved");
    First->Dialogs = Recorder.Hooks();
    // No OpenAnswer is set: the dialog is cancelled, but it has recorded the folder it was started
    // in.
    First->Open1->trigger();
    QCOMPARE(Recorder.OpenFolder, Folder);
  }

  // A window comes back as large as it went, frame or not: the settings keep its outer bounds
  // and its client size, and the client size is what it gets back.
  void SavedWindowComesBackAtItsSize() {
    QSize Saved;
    QRect SavedOuter;
    {
      TShownWindow<TViewImageForm> View;
      View.resize(333, 222);
      View.move(50, 160);
      // A window system may carry out the resize later, so the test waits for it before it takes
      // the sizes to compare with.
      QTRY_COMPARE(View.size(), QSize(333, 222));
      Saved = View.size();
      SavedOuter = View.frameGeometry();
    }
    QSettings Read = WindowSettings();
    Read.beginGroup(QStringLiteral("ViewImageForm"));
    // Width and Height are the outer bounds including the frame, while Saved is the client size
    // that the window gets back.
    QCOMPARE(Read.value("Width").toString().toInt(), SavedOuter.width());
    QCOMPARE(Read.value("Height").toString().toInt(), SavedOuter.height());
    QCOMPARE(Read.value("Left").toString().toInt(), SavedOuter.left());
    QCOMPARE(Read.value("Top").toString().toInt(), SavedOuter.top());
    // Each window stores its bounds again when it goes, so a mistake of one frame's width would
    // grow from start to start. Three rounds make such a drift visible.
    for (int Start = 0; Start < 3; ++Start) {
      TShownWindow<TViewImageForm> View;
      QVERIFY(View.SettingsRestored);
      QCOMPARE(View.size(), Saved);
      QCOMPARE(View.frameGeometry().topLeft(), SavedOuter.topLeft());
    }
  }

  void ClientSizeInTheSettingsIsRestored() {
    WriteViewSettings({{"Left", "40"},
                       {"Top", "150"},
                       {"Width", "310"},
                       {"Height", "230"},
                       {"ClientWidth", "300"},
                       {"ClientHeight", "200"}});
    TViewImageForm View;
    QVERIFY(View.SettingsRestored);
    QCOMPARE(View.pos(), QPoint(40, 150));
    // The outer size of 310 by 230 allows for a frame. Where client sizes are stored they win, and
    // the window becomes 300 by 200.
    QCOMPARE(View.size(), QSize(300, 200));
  }

  // The open dialog starts in the folder read from the settings until an image is opened, then
  // in the folder of the last image opened in the window, however it was opened.
  void NextOpenStartsInTheLastOpenedImagesFolder_data() {
    QTest::addColumn<QString>("Way");
    QTest::newRow("OpenDialog") << kOpenByDialog;
    QTest::newRow("RecentFile") << kOpenByRecentFile;
    QTest::newRow("Drop") << kOpenByDrop;
  }

  void NextOpenStartsInTheLastOpenedImagesFolder() {
    QFETCH(QString, Way);
    TTempDir Saved;
    TTempDir Other;
    WriteViewSettings({{"Left", "40"},
                       {"Top", "150"},
                       {"Width", "300"},
                       {"Height", "200"},
                       {"OpenPath", QString::fromStdString(Saved.Path())}});
    const std::string Path = SaveTestImage(Other, "elsewhere.bmp", SolidBitmap(3, 3));
    TShownWindow<TViewImageForm> View;
    View.Dialogs = Recorder.Hooks();
    // Nothing has been opened yet and the dialog is cancelled, so it shows the folder from the
    // settings and leaves it unchanged.
    View.Open1->trigger();
    QCOMPARE(Recorder.OpenFolder, QString::fromStdString(Saved.Path()));

    OpenImageBy(View, Way, Path, Recorder);
    QCOMPARE(View.windowTitle(), QStringLiteral("(elsewhere.bmp)"));
    // Clears the answer that the way through the dialog may have set, so that the next dialog is
    // cancelled and only its folder counts.
    Recorder.OpenAnswer.clear();
    View.Open1->trigger();
    QCOMPARE(Recorder.OpenFolder, QString::fromStdString(Other.Path()));
  }

  void WindowSavedOffTheScreenComesBackOnIt() {
    // The place lies far to the right of and above any usual screen, as after a monitor has been
    // taken away.
    WriteViewSettings({{"Left", "30000"}, {"Top", "-20000"}, {"Width", "300"}, {"Height", "200"}});
    TShownWindow<TViewImageForm> View;
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On the screen, give or take the window frame, which is not known before the window shows.
    QVERIFY(Screen.contains(View.frameGeometry().topLeft()));
    QVERIFY(Screen.adjusted(0, 0, 8, 8).contains(View.frameGeometry()));
  }

  void FirstStartKeepsTheLayoutPlace() {
    TViewImageForm View;
    // Without a stored group nothing is restored, and the window keeps the place of its layout.
    QVERIFY(!View.SettingsRestored);
    QCOMPARE(View.pos(), QPoint(2, 133));
  }

  void DroppedFileIsOpened() {
    TTempDir Dir;
    const std::string Path = SaveTestImage(Dir, "dropped.bmp", SolidBitmap(12, 7));
    TShownWindow<TViewImageForm> View;
    View.Dialogs = Recorder.Hooks();
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path))});
    // A drop is preceded by an enter event, and the window has to accept that one first; Qt would
    // not deliver the drop otherwise.
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&View, &Enter);
    QVERIFY(Enter.isAccepted());
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&View, &Drop);
    QCOMPARE(View.windowTitle(), QStringLiteral("(dropped.bmp)"));
    QCOMPARE(Panel(View, 0), QStringLiteral("(12*7*8bpp)"));
    // A dropped file joins the recent files just like one opened through the menu.
    QCOMPARE(View.RecentFiles, std::vector<std::string>{Path});

    // A broken file shows the error box and keeps the image.
    const std::string Broken = Dir.File("broken.gif");
    // Starts like a GIF file but breaks off within the signature, so reading it fails. There is no
    // new drop target to set up: the same window gets the second pair of events.
    WriteFileBytes(Broken, "GIF00");
    QMimeData BrokenData;
    BrokenData.setUrls({QUrl::fromLocalFile(QString::fromStdString(Broken))});
    QDragEnterEvent BrokenEnter(QPoint(5, 5), Qt::CopyAction, &BrokenData, Qt::LeftButton,
                                Qt::NoModifier);
    QApplication::sendEvent(&View, &BrokenEnter);
    QDropEvent BrokenDrop(QPointF(5, 5), Qt::CopyAction, &BrokenData, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&View, &BrokenDrop);
    QCOMPARE(Recorder.Criticals.size(), 1);
    QCOMPARE(View.windowTitle(), QStringLiteral("(dropped.bmp)"));
  }

  void RecentFilesKeepTheLastEight() {
    TTempDir Dir;
    std::vector<std::string> Paths;
    for (int I = 0; I < 9; ++I)
      Paths.push_back(
          SaveTestImage(Dir, QStringLiteral("r%1.bmp").arg(I).toStdString(), SolidBitmap(4, 4)));
    {
      TViewImageForm View;
      for (const std::string& Path : Paths) View.LoadImage(Path);
      // After nine files the list is r8 down to r1, with r0 pushed out. Loading r3 again moves it
      // to the front instead of adding it twice: r3, r8, r7, r6, r5, r4, r2, r1.
      View.LoadImage(Paths[3]);
      QStringList Shown;
      for (QAction* Item : View.RecentFiles1->actions()) Shown << Item->text();
      QCOMPARE(Shown.size(), 8);
      QCOMPARE(Shown.front(), QString::fromStdString(Paths[3]));
      QCOMPARE(Shown[1], QString::fromStdString(Paths[8]));
      QVERIFY(!Shown.contains(QString::fromStdString(Paths[0])));
    }
    // A new window finds the list in the settings; a file that is gone leaves it with a message.
    TViewImageForm View;
    View.Dialogs = Recorder.Hooks();
    QCOMPARE(View.RecentFiles.size(), size_t{8});
    // Entry 2 is r7, which moves to the front when it is opened: r7, r3, r8, r6, r5, r4, r2, r1.
    View.RecentFiles1->actions().at(2)->trigger();
    QCOMPARE(View.FileName, Paths[7]);
    std::filesystem::remove(Paths[6]);
    // Entry 3 is now r6, whose file was just removed. The window keeps r7, warns with the path and
    // drops the entry.
    View.RecentFiles1->actions().at(3)->trigger();
    QCOMPARE(Recorder.Warnings.size(), 1);
    QVERIFY(Recorder.Warnings[0].contains(QString::fromStdString(Paths[6])));
    QCOMPARE(View.FileName, Paths[7]);
    QCOMPARE(View.RecentFiles.size(), size_t{7});
    QCOMPARE(View.RecentFiles1->actions().size(), 7);
    // The shorter list is in the settings while the window is still open, so this change does not
    // wait for its destruction.
    QCOMPARE(WindowSettings().value("ViewImageForm/RecentFiles").toStringList().size(), 7);
  }

  void LineLengthResultFitsItsPanel() {
    TShownWindow<TViewImageForm> View;
    View.GetBitmap() = SolidBitmap(60, 40);
    View.RefreshView();
    // Noted before the tool is used: the width must not change when the longer text arrives.
    const int Width = View.width();
    View.Length1->trigger();
    HoverAt(View.Image, QPoint(1, 1));
    QTest::mouseClick(View.Image, Qt::LeftButton, {}, QPoint(1, 1));
    HoverAt(View.Image, QPoint(55, 38));
    QTest::mouseClick(View.Image, Qt::LeftButton, {}, QPoint(55, 38));
    QLabel* Result = View.StatusPanels[2];
    QVERIFY(Result->text().size() > 0);
    // The window is fitted to an image 60 pixels wide, too narrow for a text such as (1,1) ->
    // (55,38) = 65.46 pixels. The tool tip keeps the full text readable.
    QCOMPARE(Result->toolTip(), Result->text());
    // The panel does not push the bar past the window: the text is cut to fit instead.
    QVERIFY(Result->minimumSizeHint().width() <= 70);
    QCOMPARE(View.width(), Width);
    QVERIFY(Result->geometry().right() < View.StatusBar->width());
  }

  void LargeImageZoomsWithoutScaledCopies() {
    TShownWindow<TViewImageForm> View;
    View.AutoResize1->trigger();
    View.resize(300, 300);
    TBitmap Large(10000, 10000, TPixelFormat::pf8bit);
    Large.SetPalette({{255, 255, 255}, {0, 0, 0}});
    // One black pixel in the middle is enough to show where the view has scrolled to.
    Large.ScanLine(5000)[5000] = 1;
    View.GetBitmap() = std::move(Large);
    View.RefreshView();
    QCOMPARE(Panel(View, 0), QStringLiteral("(10000*10000*8bpp)"));
    // The mouse over image pixel (5000, 5000), far outside the window.
    View.ImageMouseMove(5000, 5000);
    // The largest zoom makes 320000 by 320000 pixels out of 10000 by 10000. A scaled copy of that
    // size would not fit in ordinary memory, so the control has to paint the exposed part from the
    // original.
    View.SetZoom(5);
    QCOMPARE(View.Image->size(), QSize(320000, 320000));
    // The pixel under the mouse came to the viewport's top-left corner.
    QCOMPARE(View.ScrollBox->horizontalScrollBar()->value(), 160000);
    // Pixel 5000 begins at 5000 * 32 = 160000 and covers 32 by 32 screen pixels. In this cut-out
    // it reaches from 0 to 31, and its white neighbour starts at 32.
    const QImage Corner = View.Image->grab(QRect(160000, 160000, 64, 64)).toImage();
    QCOMPARE(Corner.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(Corner.pixelColor(31, 31), QColor(Qt::black));
    QCOMPARE(Corner.pixelColor(32, 32), QColor(Qt::white));
    View.SetZoom(-5);
    // 10000 / 32 is 312.5, and the half goes to the even 312.
    QCOMPARE(View.Image->size(), QSize(312, 312));
  }

 private:
  // A member, so that it outlives the windows of a test, whose hooks report to it until they are
  // destroyed.
  TDialogRecorder Recorder;
};

int main(int argc, char** argv) {
  // Local objects go in reverse order, so the test and the application are gone before the
  // settings folder is removed.
  TSettingsSandbox Sandbox;
  QApplication Application(argc, argv);
  TViewImageFormTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "ViewImageUnitTest.moc"
