/*
 * Builds the image window and starts and ends its life, and runs the Binarize command. The
 * constructor puts the image control in a scroll area, adds the status bar and menus, sets the
 * starting state and last of all reads the saved settings over it; the destructor writes them
 * back. Menu items reach the window through pointers to its member functions, so each command
 * works on the same bitmap and state fields. Binarize replaces that bitmap but keeps the image it
 * came from in Scan, which later runs read instead.
 */
#include "ViewImageUnit.h"

#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <algorithm>
#include <memory>
#include <utility>

#include "Binarize.h"
#include "ViewImageShared.h"
#include "ViewTexts.h"
#include "WaitCursor.h"
#include "WindowSettings.h"

namespace {

constexpr int kStatusBarHeight = 19;
// Minimum widths in pixels, in the order of StatusPanels.
constexpr std::array<int, 3> kPanelWidths{120, 90, 70};

constexpr const char* kAboutText =
    "Image View 1.0\n"
    "Shows an image at 1/32 to 32 times its size, measures line lengths\n"
    "and picks points for the control-point search.\n"
    "KAVRO image tools.";

// The component name a new window gets: "ViewImageForm", or "ViewImageForm_1", "_2", ...
// when a window of that name already exists beside it.
QString UniqueWindowName(const QWidget* Self) {
  // Only widgets with the same parent compete for a name; a window without a parent is compared
  // with the top-level widgets.
  const QWidgetList Siblings =
      Self->parentWidget()
          ? Self->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)
          : QApplication::topLevelWidgets();
  const auto Taken = [&](const QString& Name) {
    return std::any_of(Siblings.begin(), Siblings.end(),
                       [&](const QWidget* W) { return W != Self && W->objectName() == Name; });
  };
  const QString Base = QString::fromLatin1(kViewWindowGroup);
  if (!Taken(Base)) return Base;
  // Takes the lowest free number: with "ViewImageForm" and "ViewImageForm_2" present, the result
  // is "ViewImageForm_1". The loop ends because the sibling list is finite.
  for (int N = 1;; ++N) {
    const QString Name = Base + QLatin1Char('_') + QString::number(N);
    if (!Taken(Name)) return Name;
  }
}

// A status panel that never makes the bar wider than the window: a text longer than the panel
// is cut with an ellipsis and shown in full as the panel's tool tip.
class TStatusPanel : public QLabel {
 public:
  TStatusPanel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {}
  // QLabel's own hint grows with its text and would pass that width on to the window's layout.
  // Returning the set minimum width keeps the text out of it; only the height still follows the
  // label.
  QSize minimumSizeHint() const override {
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
  }

 protected:
  // Only the drawn copy is shortened. text() keeps the full string, and the cut is worked out at
  // each paint, so a wider panel shows more of it.
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    const QRect Area = contentsRect();
    const QString Shown = fontMetrics().elidedText(text(), Qt::ElideRight, Area.width());
    Painter.setPen(palette().color(QPalette::WindowText));
    Painter.drawText(Area, static_cast<int>(alignment()), Shown);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TViewImageForm: creation, layout and destruction

TViewImageForm::TViewImageForm(QWidget* Owner) : QMainWindow(Owner, Qt::Window) {
  setWindowTitle(QStringLiteral("Image View"));
  setContextMenuPolicy(Qt::NoContextMenu);
  // Starting place and size, which stay in force when RestoreSettings finds nothing saved.
  move(2, 133);
  resize(356, 247);
  // The window may be fitted to any image size, however small.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);

  ScrollBox = new QScrollArea(this);
  ScrollBox->setFrameShape(QFrame::NoFrame);
  QPalette Gray = ScrollBox->viewport()->palette();
  Gray.setColor(QPalette::Window, QColor(128, 128, 128));
  ScrollBox->viewport()->setPalette(Gray);
  ScrollBox->viewport()->setAutoFillBackground(true);
  Image = new TImageControl;
  // The scroll area takes ownership of the control here, so the window never deletes it itself.
  ScrollBox->setWidget(Image);
  ScrollBox->setWidgetResizable(true);
  setCentralWidget(ScrollBox);
  connect(Image, &TImageControl::MouseMoved, this, &TViewImageForm::ImageMouseMove);
  connect(Image, &TImageControl::MousePressed, this, &TViewImageForm::ImageMouseDown);
  // Both widgets are watched, because the control gets the wheel and mouse events over itself and
  // the viewport those around it.
  Image->installEventFilter(this);
  ScrollBox->viewport()->installEventFilter(this);

  // The order matters from here on. FormCreate picks the settings group that RestoreSettings
  // reads, and it resets the zoom and the open folder, so running it after RestoreSettings would
  // wipe what was restored.
  CreateStatusBar();
  CreateMenus();
  FormCreate();
  setAcceptDrops(true);
  SettingsRestored = RestoreSettings();
}

// Runs before the base class deletes the child widgets, so SaveSettings can still use them.
TViewImageForm::~TViewImageForm() {
  FormDestroy();
}

void TViewImageForm::CreateStatusBar() {
  StatusBar = new QStatusBar(this);
  // The constant is a floor: a style asking for 23 pixels gets 23, one asking for 15 gets 19.
  StatusBar->setFixedHeight(std::max(kStatusBarHeight, StatusBar->sizeHint().height()));
  const std::array<const char*, 3> Initial{kInitialSizeText, kInitialCursorText, kInitialToolText};
  for (size_t I = 0; I < StatusPanels.size(); ++I) {
    StatusPanels[I] = new TStatusPanel(QString::fromLatin1(Initial[I]), StatusBar);
    StatusPanels[I]->setMinimumWidth(kPanelWidths[I]);
    // The last panel takes the rest of the bar, so that a long click result stays readable.
    StatusBar->addWidget(StatusPanels[I], I + 1 == StatusPanels.size() ? 1 : 0);
  }
  // FormCreate has not run yet, so this reads the field's initial value, 0. A permanent widget
  // sits at the right end and is not covered by temporary messages.
  ZoomPanel = new QLabel(ToQt(FormatZoomLevel(ZoomRatio)), StatusBar);
  StatusBar->addPermanentWidget(ZoomPanel);
  setStatusBar(StatusBar);
}

void TViewImageForm::CreateMenus() {
  MainMenu = menuBar();
  // Adds one command and returns its action, so that Check can wrap the call. A null Glyph leaves
  // the item without an icon.
  const auto Item = [this](QMenu* Menu, const char* Caption, QKeySequence Shortcut,
                           const char* Glyph, void (TViewImageForm::*Handler)()) {
    QAction* Action = Menu->addAction(QString::fromLatin1(Caption));
    Action->setShortcut(Shortcut);
    if (Glyph) Action->setIcon(QIcon(QString::fromLatin1(Glyph)));
    connect(Action, &QAction::triggered, this, Handler);
    return Action;
  };
  // An action must be checkable before it can be checked. Setting the mark emits toggled but not
  // triggered, so no handler runs while the menus are being built.
  const auto Check = [](QAction* Action, bool Checked) {
    Action->setCheckable(true);
    Action->setChecked(Checked);
    return Action;
  };

  File1 = MainMenu->addMenu(QStringLiteral("&File"));
  Open1 = Item(File1, "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), nullptr,
               &TViewImageForm::Open1Click);
  SaveAs1 = Item(File1, "Save &As", QKeySequence(Qt::CTRL | Qt::Key_S), nullptr,
                 &TViewImageForm::SaveAs1Click);
  Close1 = Item(File1, "&Close", QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr,
                &TViewImageForm::Close1Click);
  File1->addSeparator();
  RecentFiles1 = File1->addMenu(QStringLiteral("Recent Files"));

  Edit1 = MainMenu->addMenu(QStringLiteral("&Edit"));
  Copy1 = Item(Edit1, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), nullptr,
               &TViewImageForm::Copy1Click);
  Paste1 = Item(Edit1, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), nullptr,
                &TViewImageForm::Paste1Click);
  N5 = Edit1->addSeparator();
  Binarize1 = Item(Edit1, "&Binarize...", QKeySequence(), nullptr, &TViewImageForm::Binarize1Click);

  View1 = MainMenu->addMenu(QStringLiteral("&View"));
  Less1 = Item(View1, "&Less  Zoom", QKeySequence(Qt::Key_F5), ":/zoomout.xpm",
               &TViewImageForm::Less1Click);
  More1 = Item(View1, "&More Zoom", QKeySequence(Qt::Key_F6), ":/zoomin.xpm",
               &TViewImageForm::More1Click);
  GotoZOOM1 = Item(View1, "Goto Zoom", QKeySequence(), nullptr, &TViewImageForm::GotoZOOM1Click);
  Zoom111 = Item(View1, "&Zoom = 0 (1:1)", QKeySequence(Qt::Key_F8), ":/zoom11.xpm",
                 &TViewImageForm::Zoom111Click);
  N1 = View1->addSeparator();
  FullWindowPreview1 = Item(View1, "&Full Screen Preview", QKeySequence(Qt::Key_F9),
                            ":/preview.xpm", &TViewImageForm::FullWindowPreview1Click);
  N2 = View1->addSeparator();
  ImageInfo1 = Item(View1, "Image &Info", QKeySequence(Qt::Key_F1), ":/info.xpm",
                    &TViewImageForm::ImageInfo1Click);

  Tools1 = MainMenu->addMenu(QStringLiteral("Tools"));
  ToolGroup = new QActionGroup(this);
  Zoom1 = Check(Item(Tools1, "Zoom", QKeySequence(), nullptr, &TViewImageForm::Zoom1Click), true);
  Length1 = Check(
      Item(Tools1, "Line Length", QKeySequence(), nullptr, &TViewImageForm::Length1Click), false);
  Pointer1 = Check(Item(Tools1, "Pointer", QKeySequence(), nullptr, &TViewImageForm::Pointer1Click),
                   false);
  SelectRectangle1 = Check(Item(Tools1, "Select Rectangle", QKeySequence(), nullptr,
                                &TViewImageForm::SelectRectangle1Click),
                           false);
  // The group is exclusive by default, so choosing one tool clears the others. Zoom1 is the one
  // checked at the start, matching the tmZoom that FormCreate sets.
  for (QAction* Tool : {Zoom1, Length1, Pointer1, SelectRectangle1}) ToolGroup->addAction(Tool);

  Window1 = MainMenu->addMenu(QStringLiteral("&Window"));
  Stretch1 = Check(Item(Window1, "Stretch Image to Window", QKeySequence(), nullptr,
                        &TViewImageForm::Stretch1Click),
                   false);
  // This mark starts checked to agree with AutoResize, which FormCreate sets to true; change the
  // two together.
  AutoResize1 = Check(Item(Window1, "Fit to Image (Auto Resize)", QKeySequence(), nullptr,
                           &TViewImageForm::AutoResize1Click),
                      true);
  N3 = Window1->addSeparator();
  ShowStatus1 = Check(
      Item(Window1, "Show Status", QKeySequence(), nullptr, &TViewImageForm::ShowStatus1Click),
      true);
  N4 = Window1->addSeparator();
  ResetWindow1 =
      Item(Window1, "Reset Window", QKeySequence(), nullptr, &TViewImageForm::ResetWindow1Click);

  Help1 = MainMenu->addMenu(QStringLiteral("&Help"));
  About1 = Item(Help1, "About", QKeySequence(), nullptr, &TViewImageForm::About1Click);
}

void TViewImageForm::FormCreate() {
  AutoResize = true;
  ZoomRatio = 0;
  ToolMode = TToolMode::tmZoom;
  NextImageNumber = 1;
  // The same name serves as object name and settings group. Windows open side by side thus save
  // separately, and a window opened later under a freed name takes over that group.
  SettingsSection = UniqueWindowName(this);
  setObjectName(SettingsSection);
  SelectedPoint = {0, 0};
  Image->setCursor(ToolCursor(TToolMode::tmZoom));
  LineMeter = TLineLengthMeeter();
  OpenDir.clear();
  JpegPixelFormat = TJpegPixelFormat::jf24Bit;
  JpegGrayscale = false;
}

void TViewImageForm::FormDestroy() {
  SaveSettings();
}

// ---------------------------------------------------------------------------------------------
// Menu commands

void TViewImageForm::Close1Click() {
  // Settings are written on destruction, not here.
  close();
}

void TViewImageForm::Binarize1Click() {
  if (GetBitmap().Empty()) return;
  QStringList Choices;
  for (const char* Choice : kBinarizeChoices) Choices << QString::fromLatin1(Choice);
  // The result is an index into Choices: 0 means Otsu and any other value Sauvola, so
  // kBinarizeChoices must list Otsu first.
  const std::optional<int> Chosen = Dialogs.GetItem(this, QString::fromLatin1(kBinarizeTitle),
                                                    QString::fromLatin1(kBinarizePrompt), Choices);
  if (!Chosen) return;
  RunCommand(this, Dialogs, [this, &Chosen] {
    {
      TWaitCursor Wait;
      // The raster is built in a local first, so a conversion that throws leaves both Scan and the
      // bitmap as they were.
      TBitmap Binary =
          BinaryRaster(Scan ? *Scan : GetBitmap(),
                       *Chosen == 0 ? TBinarizeMethod::Otsu : TBinarizeMethod::Sauvola);
      // Only the first run fills Scan, by moving the bitmap out, which the next line then refills.
      // Otsu followed by Sauvola therefore thresholds the original image, not Otsu's raster of 0
      // and 1.
      if (!Scan) Scan = std::make_shared<const TBitmap>(std::move(GetBitmap()));
      GetBitmap() = std::move(Binary);
    }
    // Set before RefreshView, which rewrites the caption that shows the image as changed.
    ImageChanged = true;
    RefreshView();
  });
}

void TViewImageForm::About1Click() {
  Dialogs.Information(this, QString::fromLatin1(kAboutText));
}
