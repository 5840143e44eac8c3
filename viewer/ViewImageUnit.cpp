#include "ViewImageUnit.h"

#include <QActionGroup>
#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "Binarize.h"
#include "BitmapImage.h"
#include "FullScrPreviewUnit.h"
#include "PathNames.h"
#include "PixelFormatNames.h"
#include "ViewTexts.h"
#include "WaitCursor.h"
#include "WindowSettings.h"

namespace {

constexpr int kStatusBarHeight = 19;
constexpr std::array<int, 3> kPanelWidths{120, 90, 70};

constexpr const char* kAboutText =
    "Image View 1.0\n"
    "Shows an image at 1/32 to 32 times its size, measures line lengths\n"
    "and picks points for the control-point search.\n"
    "KAVRO image tools.";

QString ToQt(const std::string& Text) {
  return QString::fromStdString(Text);
}
std::string LocalPath(const QString& Path) {
  return QFile::encodeName(Path).toStdString();
}
QString FromLocalPath(const std::string& Path) {
  return QFile::decodeName(QByteArray::fromStdString(Path));
}

QStringList QtNameFilters(const char* FilterText) {
  QStringList Filters;
  for (const std::string& Filter : NameFilters(FilterText)) Filters << ToQt(Filter);
  return Filters;
}

// A one-bit cursor from a resource bitmap. The mask is left clear, so every set pixel of the
// bitmap inverts the screen under it and nothing else is drawn.
QCursor InvertingCursor(const QString& Resource, int HotX, int HotY) {
  const QBitmap Bits(Resource);
  QBitmap Mask(Bits.size());
  Mask.fill(Qt::color0);
  return QCursor(Bits, Mask, HotX, HotY);
}

QCursor ToolCursor(TToolMode Mode) {
  switch (Mode) {
    case TToolMode::tmZoom:
      return InvertingCursor(QStringLiteral(":/zoom.xbm"), 14, 15);
    case TToolMode::tmLineLength:
      return QCursor(Qt::CrossCursor);
    case TToolMode::tmPointer:
      return QCursor(Qt::PointingHandCursor);
    case TToolMode::tmRectangle:
      return InvertingCursor(QStringLiteral(":/area.xbm"), 15, 15);
  }
  return QCursor();
}

// The component name a new window gets: "ViewImageForm", or "ViewImageForm_1", "_2", ...
// when a window of that name already exists beside it.
QString UniqueWindowName(const QWidget* Self) {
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
  for (int N = 1;; ++N) {
    const QString Name = Base + QLatin1Char('_') + QString::number(N);
    if (!Taken(Name)) return Name;
  }
}

int32_t WidgetSize(int64_t Size) {
  return static_cast<int32_t>(std::min<int64_t>(Size, QWIDGETSIZE_MAX));
}

constexpr const char* kRecentFileGone =
    "The file %s no longer exists.\nIt was removed from the recent files.";

// The local image file a drag carries, or an empty string.
QString DroppedFile(const QMimeData* Data) {
  if (!Data || !Data->hasUrls() || Data->urls().size() != 1) return {};
  const QUrl Url = Data->urls().front();
  return Url.isLocalFile() ? Url.toLocalFile() : QString();
}

// A status panel that never makes the bar wider than the window: a text longer than the panel
// is cut with an ellipsis and shown in full as the panel's tool tip.
class TStatusPanel : public QLabel {
 public:
  TStatusPanel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {}
  QSize minimumSizeHint() const override {
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    const QRect Area = contentsRect();
    const QString Shown = fontMetrics().elidedText(text(), Qt::ElideRight, Area.width());
    Painter.setPen(palette().color(QPalette::WindowText));
    Painter.drawText(Area, static_cast<int>(alignment()), Shown);
  }
};

int ScrollValue(int64_t Position) {
  return static_cast<int>(std::clamp<int64_t>(Position, INT_MIN, INT_MAX));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TViewImageForm: creation, layout and destruction

TViewImageForm::TViewImageForm(QWidget* Owner) : QMainWindow(Owner, Qt::Window) {
  setWindowTitle(QStringLiteral("Image View"));
  setContextMenuPolicy(Qt::NoContextMenu);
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
  ScrollBox->setWidget(Image);
  ScrollBox->setWidgetResizable(true);
  setCentralWidget(ScrollBox);
  connect(Image, &TImageControl::MouseMoved, this, &TViewImageForm::ImageMouseMove);
  connect(Image, &TImageControl::MousePressed, this, &TViewImageForm::ImageMouseDown);
  Image->installEventFilter(this);
  ScrollBox->viewport()->installEventFilter(this);

  CreateStatusBar();
  CreateMenus();
  FormCreate();
  setAcceptDrops(true);
  SettingsRestored = RestoreSettings();
}

TViewImageForm::~TViewImageForm() {
  FormDestroy();
}

void TViewImageForm::CreateStatusBar() {
  StatusBar = new QStatusBar(this);
  StatusBar->setFixedHeight(std::max(kStatusBarHeight, StatusBar->sizeHint().height()));
  const std::array<const char*, 3> Initial{kInitialSizeText, kInitialCursorText, kInitialToolText};
  for (size_t I = 0; I < StatusPanels.size(); ++I) {
    StatusPanels[I] = new TStatusPanel(QString::fromLatin1(Initial[I]), StatusBar);
    StatusPanels[I]->setMinimumWidth(kPanelWidths[I]);
    // The last panel takes the rest of the bar, so that a long click result stays readable.
    StatusBar->addWidget(StatusPanels[I], I + 1 == StatusPanels.size() ? 1 : 0);
  }
  setStatusBar(StatusBar);
}

void TViewImageForm::CreateMenus() {
  MainMenu = menuBar();
  const auto Item = [this](QMenu* Menu, const char* Caption, QKeySequence Shortcut,
                           const char* Glyph, void (TViewImageForm::*Handler)()) {
    QAction* Action = Menu->addAction(QString::fromLatin1(Caption));
    Action->setShortcut(Shortcut);
    if (Glyph) Action->setIcon(QIcon(QString::fromLatin1(Glyph)));
    connect(Action, &QAction::triggered, this, Handler);
    return Action;
  };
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
  for (QAction* Tool : {Zoom1, Length1, Pointer1, SelectRectangle1}) ToolGroup->addAction(Tool);

  Window1 = MainMenu->addMenu(QStringLiteral("&Window"));
  Stretch1 = Check(Item(Window1, "Stretch Image to Window", QKeySequence(), nullptr,
                        &TViewImageForm::Stretch1Click),
                   false);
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

void TViewImageForm::SaveSettings() {
  QSettings Settings = ProgramSettings();
  Settings.beginGroup(SettingsSection);
  SaveWindowPlacement(Settings, *this);
  Settings.setValue(kZoomRatioKey, QString::number(ZoomRatio));
  if (!FileName.empty()) Settings.setValue(kOpenPathKey, FromLocalPath(FolderOf(FileName)));
  if (!SaveDialogFileName.empty())
    Settings.setValue(kSavePathKey, FromLocalPath(FolderOf(SaveDialogFileName)));
  Settings.endGroup();
}

bool TViewImageForm::RestoreSettings() {
  QSettings Settings = ProgramSettings();
  Settings.beginGroup(SettingsSection);
  const QStringList Recent = Settings.value(kRecentFilesKey).toStringList();
  for (const QString& Name : Recent)
    if (RecentFiles.size() < kMaxRecentFiles) RecentFiles.push_back(LocalPath(Name));
  RebuildRecentFilesMenu();
  if (!RestoreWindowPlacement(Settings, *this)) return false;
  bool Ok = false;
  const int Zoom = Settings.value(kZoomRatioKey).toString().toInt(&Ok);
  ZoomRatio = NextZoomRatio(ZoomRatio, Ok ? Zoom : ZoomRatio);
  OpenDir = LocalPath(Settings.value(kOpenPathKey).toString());
  SaveDialogInitialDir = LocalPath(Settings.value(kSavePathKey).toString());
  return true;
}

void TViewImageForm::RememberRecentFile(const std::string& Name) {
  RecentFiles = AddRecentFile(RecentFiles, Name);
  StoreRecentFiles();
}

void TViewImageForm::StoreRecentFiles() {
  QStringList Names;
  for (const std::string& Name : RecentFiles) Names << FromLocalPath(Name);
  QSettings Settings = ProgramSettings();
  Settings.beginGroup(SettingsSection);
  if (Names.isEmpty())
    Settings.remove(kRecentFilesKey);
  else
    Settings.setValue(kRecentFilesKey, Names);
  RebuildRecentFilesMenu();
}

void TViewImageForm::RebuildRecentFilesMenu() {
  RecentFiles1->clear();
  for (const std::string& Name : RecentFiles) {
    QAction* Action = RecentFiles1->addAction(FromLocalPath(Name));
    connect(Action, &QAction::triggered, this, [this, Name] { OpenRecentFile(Name); });
  }
  RecentFiles1->setEnabled(!RecentFiles.empty());
}

void TViewImageForm::OpenRecentFile(const std::string& Name) {
  if (!QFileInfo::exists(FromLocalPath(Name))) {
    RecentFiles.erase(std::remove(RecentFiles.begin(), RecentFiles.end(), Name), RecentFiles.end());
    StoreRecentFiles();
    QString Message = QString::fromLatin1(kRecentFileGone);
    Dialogs.Warning(this, Message.replace(QStringLiteral("%s"), FromLocalPath(Name)));
    return;
  }
  RunCommand(this, Dialogs, [this, &Name] { LoadImage(Name); });
}

void TViewImageForm::dragEnterEvent(QDragEnterEvent* Event) {
  if (!DroppedFile(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TViewImageForm::dropEvent(QDropEvent* Event) {
  const QString Name = DroppedFile(Event->mimeData());
  if (Name.isEmpty()) return;
  Event->acceptProposedAction();
  RunCommand(this, Dialogs, [this, &Name] { LoadImage(LocalPath(Name)); });
}

// ---------------------------------------------------------------------------------------------
// Showing the image

void TViewImageForm::SetStatusPanel(int Panel, const std::string& Text) {
  QLabel* Label = StatusPanels[static_cast<size_t>(Panel)];
  Label->setText(ToQt(Text));
  Label->setToolTip(Label->text());
}

int32_t TViewImageForm::ReadableClientWidth() const {
  return std::max(MainMenu->sizeHint().width(), StatusBar->sizeHint().width());
}

void TViewImageForm::SetZoom(int32_t NewZoom) {
  TWaitCursor Wait;
  const double Fx = SafeRatio(CursorPoint.X, ImageWidth);
  const double Fy = SafeRatio(CursorPoint.Y, ImageHeight);
  ZoomRatio = NextZoomRatio(ZoomRatio, NewZoom);
  if (!GetBitmap().Empty()) {
    ScaledWidth = WidgetSize(ScaledSize(ImageWidth, ZoomRatio));
    ScaledHeight = WidgetSize(ScaledSize(ImageHeight, ZoomRatio));
    if (AutoResize) FitWindowToImage();
    Stretch1->setChecked(false);
    ScrollBox->setWidgetResizable(false);
    Image->resize(ScaledWidth, ScaledHeight);
  }
  ScrollBox->horizontalScrollBar()->setValue(ScrollValue(ScrollPosition(ScaledWidth, Fx)));
  ScrollBox->verticalScrollBar()->setValue(ScrollValue(ScrollPosition(ScaledHeight, Fy)));
}

void TViewImageForm::CentreOn(double X, double Y) {
  const QSize Viewport = ScrollBox->viewport()->size();
  ScrollBox->horizontalScrollBar()->setValue(
      ScrollValue(CentredScrollPosition(X, ImageWidth, Image->width(), Viewport.width())));
  ScrollBox->verticalScrollBar()->setValue(
      ScrollValue(CentredScrollPosition(Y, ImageHeight, Image->height(), Viewport.height())));
}

void TViewImageForm::FitWindowToImage() {
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  const QRect Outer = frameGeometry();
  const int64_t Bars = StatusBar->isHidden() ? 0 : StatusBar->height();
  const int64_t Narrowest = KeepReadableWidth ? ReadableClientWidth() : 0;
  const int ClientWidth = static_cast<int>(
      std::max(Narrowest, FitClientWidth(Screen.width(), Outer.left(), ScaledWidth)));
  const int ClientHeight = static_cast<int>(
      std::max<int64_t>(0, FitClientHeight(Screen.height(), Outer.top(), ScaledHeight, Bars)));
  // The client area lies below the menu bar, which Qt places inside the window.
  const int MenuHeight = std::max(0, MainMenu->heightForWidth(ClientWidth));
  resize(ClientWidth, MenuHeight + ClientHeight);
}

void TViewImageForm::UpdateImageInfo() {
  const TBitmap& Bitmap = GetBitmap();
  ImageWidth = Bitmap.Width();
  ImageHeight = Bitmap.Height();
  Image->ReloadPicture();
  SetZoom(ZoomRatio);
  SetStatusPanel(
      0, FormatImageSize(ImageWidth, ImageHeight, PixelFormatShortName(Bitmap.PixelFormat())));
  setWindowTitle(ToQt(FormatCaption(FileName, ImageChanged)));
}

void TViewImageForm::RefreshView() {
  UpdateImageInfo();
  Image->update();
}

void TViewImageForm::LoadImage(const std::string& Name) {
  if (!LoadImageFile(Name, GetBitmap(), JpegPixelFormat, JpegGrayscale)) return;
  FileName = Name;
  // The next Open starts in this image's folder.
  OpenDir = FolderOf(Name);
  ImageChanged = false;
  Image->ClearMarkers();
  Image->ClearJunctionMarkers();
  UpdateImageInfo();
  RememberRecentFile(Name);
}

bool TViewImageForm::OpenImage() {
  const QString Name =
      Dialogs.GetOpenFileName(this, FromLocalPath(OpenDir), QtNameFilters(kOpenFilter));
  if (Name.isEmpty()) return false;
  LoadImage(LocalPath(Name));
  return true;
}

void TViewImageForm::Stretch1Click() {
  if (Stretch1->isChecked()) {
    ScrollBox->setWidgetResizable(true);
    Image->update();
    return;
  }
  ScrollBox->setWidgetResizable(false);
  SetZoom(ZoomRatio);
}

void TViewImageForm::AutoResize1Click() {
  AutoResize = AutoResize1->isChecked();
  if (AutoResize) FitWindowToImage();
}

void TViewImageForm::ShowStatus1Click() {
  StatusBar->setVisible(ShowStatus1->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Mouse tools and selection

void TViewImageForm::ChooseTool(TToolMode Mode) {
  ToolMode = Mode;
  Image->setCursor(ToolCursor(Mode));
  SetStatusPanel(2, ToolModeName(Mode));
}

void TViewImageForm::Zoom1Click() {
  ChooseTool(TToolMode::tmZoom);
}
void TViewImageForm::Length1Click() {
  ChooseTool(TToolMode::tmLineLength);
}
void TViewImageForm::Pointer1Click() {
  ChooseTool(TToolMode::tmPointer);
}
void TViewImageForm::SelectRectangle1Click() {
  ChooseTool(TToolMode::tmRectangle);
}

void TViewImageForm::ImageMouseMove(int X, int Y) {
  CursorPoint = CursorPointAt(X, Y, ZoomRatio);
  SetStatusPanel(1, FormatCursorPoint(CursorPoint));
}

void TViewImageForm::ImageMouseDown(Qt::MouseButton Button) {
  switch (ToolMode) {
    case TToolMode::tmZoom:
      if (Button == Qt::LeftButton) SetZoom(ZoomRatio + 1);
      if (Button == Qt::RightButton) SetZoom(ZoomRatio - 1);
      if (Button == Qt::MiddleButton) SetZoom(0);
      SetStatusPanel(2, FormatZoomRatio(ZoomRatio));
      break;
    case TToolMode::tmLineLength:
      LineMeter.ClickPoint(CursorPoint.X, CursorPoint.Y);
      SetStatusPanel(2, FormatLineLength(LineMeter));
      break;
    case TToolMode::tmPointer:
    case TToolMode::tmRectangle:
      SelectedPoint = CursorPoint;
      SetStatusPanel(2, FormatPickedPoint(CursorPoint));
      DoSelect();
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Wheel zoom and panning

bool TViewImageForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != Image && Watched != ScrollBox->viewport()) return false;
  switch (Event->type()) {
    case QEvent::Wheel: {
      const auto& Wheel = static_cast<const QWheelEvent&>(*Event);
      if (Wheel.modifiers() & Qt::ControlModifier) {
        WheelZoom(Wheel);
        return true;
      }
      // Shift turns the wheel sideways; the plain wheel scrolls the viewport as the scroll
      // area does by itself.
      if (!(Wheel.modifiers() & Qt::ShiftModifier) || Wheel.angleDelta().x() != 0) return false;
      QWheelEvent Sideways(Wheel.position(), Wheel.globalPosition(),
                           Wheel.pixelDelta().transposed(), Wheel.angleDelta().transposed(),
                           Wheel.buttons(), Wheel.modifiers() & ~Qt::ShiftModifier, Wheel.phase(),
                           Wheel.inverted());
      QApplication::sendEvent(ScrollBox->horizontalScrollBar(), &Sideways);
      return true;
    }
    case QEvent::MouseButtonPress:
      return PanPress(static_cast<const QMouseEvent&>(*Event));
    case QEvent::MouseMove:
      return PanMove(static_cast<const QMouseEvent&>(*Event));
    case QEvent::MouseButtonRelease:
      return PanRelease(static_cast<const QMouseEvent&>(*Event));
    default:
      return false;
  }
}

void TViewImageForm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Space) {
    FSpaceHeld = true;
    return;
  }
  QMainWindow::keyPressEvent(Event);
}

void TViewImageForm::keyReleaseEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Space) {
    if (!Event->isAutoRepeat()) FSpaceHeld = false;
    return;
  }
  QMainWindow::keyReleaseEvent(Event);
}

void TViewImageForm::WheelZoom(const QWheelEvent& Event) {
  const int32_t Steps = FZoomWheel.AddWheel(Event.angleDelta().y(), Event.pixelDelta().y());
  if (Steps == 0 || GetBitmap().Empty()) return;
  QScrollBar* Horizontal = ScrollBox->horizontalScrollBar();
  QScrollBar* Vertical = ScrollBox->verticalScrollBar();
  const QPoint Scroll(Horizontal->value(), Vertical->value());
  const QPoint Cursor = ScrollBox->viewport()->mapFromGlobal(Event.globalPosition()).toPoint();
  const int32_t OldZoom = ZoomRatio;
  SetZoom(::WheelZoom(ZoomRatio, Steps));
  Horizontal->setValue(ScrollValue(ScrollKeepingPoint(Scroll.x(), Cursor.x(), OldZoom, ZoomRatio)));
  Vertical->setValue(ScrollValue(ScrollKeepingPoint(Scroll.y(), Cursor.y(), OldZoom, ZoomRatio)));
  UpdateCursorPointAt(Event.globalPosition());
}

bool TViewImageForm::PanPress(const QMouseEvent& Event) {
  const bool Middle = Event.button() == Qt::MiddleButton;
  const bool SpaceLeft = Event.button() == Qt::LeftButton && FSpaceHeld;
  if (FPanButton != Qt::NoButton || !(Middle || SpaceLeft)) return false;
  FPanButton = Event.button();
  FPanStartPointer = Event.globalPosition();
  FPanStartScroll = {ScrollBox->horizontalScrollBar()->value(),
                     ScrollBox->verticalScrollBar()->value()};
  FPanMoved = false;
  Image->setCursor(Qt::ClosedHandCursor);
  return true;
}

bool TViewImageForm::PanMove(const QMouseEvent& Event) {
  if (FPanButton == Qt::NoButton) return false;
  const QPointF Pointer = Event.globalPosition();
  if ((Pointer - FPanStartPointer).manhattanLength() >= QApplication::startDragDistance())
    FPanMoved = true;
  if (!FPanMoved) return true;
  ScrollBox->horizontalScrollBar()->setValue(ScrollValue(
      PanScroll(FPanStartScroll.x(), std::lround(FPanStartPointer.x()), std::lround(Pointer.x()))));
  ScrollBox->verticalScrollBar()->setValue(ScrollValue(
      PanScroll(FPanStartScroll.y(), std::lround(FPanStartPointer.y()), std::lround(Pointer.y()))));
  UpdateCursorPointAt(Pointer);
  return true;
}

bool TViewImageForm::PanRelease(const QMouseEvent& Event) {
  if (FPanButton == Qt::NoButton || Event.button() != FPanButton) return FPanButton != Qt::NoButton;
  FPanButton = Qt::NoButton;
  Image->setCursor(ToolCursor(ToolMode));
  // A middle click on the image that did not drag is still the zoom tool's "back to 1:1".
  const bool OnImage = Image->rect().contains(Image->mapFromGlobal(FPanStartPointer).toPoint());
  if (!FPanMoved && Event.button() == Qt::MiddleButton && OnImage) ImageMouseDown(Qt::MiddleButton);
  return true;
}

void TViewImageForm::UpdateCursorPointAt(QPointF Global) {
  const QPoint At = Image->mapFromGlobal(Global).toPoint();
  ImageMouseMove(At.x(), At.y());
}

void TViewImageForm::DoSelect() {
  if (OnSelect) OnSelect(this);
}

// ---------------------------------------------------------------------------------------------
// Menu commands

void TViewImageForm::Open1Click() {
  RunCommand(this, Dialogs, [this] { OpenImage(); });
}

void TViewImageForm::SaveAs1Click() {
  SaveDialogFileName = FileNameOf(FileName);
  if (SaveDialogInitialDir.empty()) SaveDialogInitialDir = FolderOf(FileName);
  const QString Name = Dialogs.GetSaveFileName(
      this, FromLocalPath(SaveDialogInitialDir), FromLocalPath(SaveDialogFileName),
      QtNameFilters(kSaveFilter), QString::fromLatin1(kSaveDefaultExt));
  if (Name.isEmpty()) return;
  SaveDialogFileName = LocalPath(Name);
  RunCommand(this, Dialogs, [this] { SaveImageFile(GetBitmap(), SaveDialogFileName); });
}

void TViewImageForm::Close1Click() {
  close();
}

void TViewImageForm::Copy1Click() {
  if (GetBitmap().Empty()) return;
  // A deep copy: the shown image only borrows the bitmap's rows.
  QGuiApplication::clipboard()->setImage(Image->DisplayImage().copy());
}

void TViewImageForm::PasteImage() {
  const QImage Clip = QGuiApplication::clipboard()->image();
  if (Clip.isNull()) return;
  TBitmap Pasted = BitmapFromImage(Clip);
  GetBitmap().Assign(Pasted);
  Image->ClearMarkers();
  Image->ClearJunctionMarkers();
  NewImageName();
  ImageChanged = false;
  UpdateImageInfo();
}

void TViewImageForm::NewImageName() {
  FileName = ::NewImageName(NextImageNumber);
  ++NextImageNumber;
}

void TViewImageForm::Paste1Click() {
  RunCommand(this, Dialogs, [this] { PasteImage(); });
}

void TViewImageForm::Binarize1Click() {
  if (GetBitmap().Empty()) return;
  QStringList Choices;
  for (const char* Choice : kBinarizeChoices) Choices << QString::fromLatin1(Choice);
  const std::optional<int> Chosen = Dialogs.GetItem(this, QString::fromLatin1(kBinarizeTitle),
                                                    QString::fromLatin1(kBinarizePrompt), Choices);
  if (!Chosen) return;
  RunCommand(this, Dialogs, [this, &Chosen] {
    {
      TWaitCursor Wait;
      BinarizeBitmap(GetBitmap(), *Chosen == 0 ? TBinarizeMethod::Otsu : TBinarizeMethod::Sauvola);
    }
    ImageChanged = true;
    RefreshView();
  });
}

void TViewImageForm::Less1Click() {
  SetZoom(ZoomRatio - 1);
}
void TViewImageForm::More1Click() {
  SetZoom(ZoomRatio + 1);
}
void TViewImageForm::Zoom111Click() {
  SetZoom(0);
}

void TViewImageForm::GotoZOOM1Click() {
  const std::optional<QString> Text =
      Dialogs.GetText(this, QString::fromLatin1(kGotoZoomTitle), ToQt(GotoZoomPrompt()));
  if (!Text) return;
  RunCommand(this, Dialogs, [this, &Text] { SetZoom(StrToInt(Text->toStdString())); });
}

void TViewImageForm::FullWindowPreview1Click() {
  RunCommand(this, Dialogs, [this] {
    TPreviewForm Preview(this);
    Preview.Dialogs = Dialogs;
    Preview.ShowPreview(GetBitmap());
  });
}

void TViewImageForm::ImageInfo1Click() {
  const TBitmap& Bitmap = GetBitmap();
  if (Bitmap.Empty()) return;
  Dialogs.Information(this, ToQt(FormatImageInfo(FileName, ImageWidth, ImageHeight,
                                                 PixelFormatLongName(Bitmap.PixelFormat()))));
}

void TViewImageForm::ResetWindow1Click() {
  RefreshView();
}

void TViewImageForm::About1Click() {
  Dialogs.Information(this, QString::fromLatin1(kAboutText));
}
