#include "Unit1.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "GridForm.h"
#include "KavroGraph.h"
#include "PathNames.h"
#include "RecoveryFile.h"
#include "WaitCursor.h"
#include "WholeImageRun.h"
#include "WindowPlacement.h"
#include "WindowSettings.h"

namespace {

constexpr int kStatusBarHeight = 19;
constexpr QSize kToolButtonSize(90, 52);

constexpr const char* kAboutText =
    "Find Control Point\n"
    "Finds the control point, a junction of thin lines, nearest to a picked\n"
    "position in a binary line image, and marks it in the image.\n"
    "Made for the registration of scanned line drawings.\n"
    "By the KAVRO image tools team.";

constexpr int32_t kWorkViewZoom = 2;
// The space between the source view and the work view placed beside it.
constexpr int kWindowGap = 8;

// A window's outer bounds, a first guess while the window manager has not framed it yet.
TRect64 OuterBounds(const QWidget& Window) {
  return WindowOuterBounds(ToRect64(Window.frameGeometry()), ToRect64(Window.geometry()));
}

// Moves Window so that it hides none of Taken, the first of which it belongs beside.
void PlaceWindowBeside(QWidget& Window, const std::vector<TRect64>& Taken) {
  const QRect Free =
      (Window.screen() ? Window.screen() : QGuiApplication::primaryScreen())->availableGeometry();
  const TRect64 Own = OuterBounds(Window);
  const TRect64 Placed = PlaceBeside(Taken, Own.Width, Own.Height, ToRect64(Free), kWindowGap);
  Window.move(static_cast<int>(Placed.Left), static_cast<int>(Placed.Top));
}

void ShowAndRaise(QWidget* Window) {
  Window->show();
  Window->raise();
  Window->activateWindow();
}

// Texts of the whole-image junction search.
constexpr const char* kJunctionsProgressLabel = "Finding all junctions ...";
constexpr const char* kJunctionsStatus = "Processing : All Junctions";
constexpr const char* kJunctionsFoundFormat = "Junctions : %d";
// What every status text of a finished search starts with.
constexpr const char* kJunctionsCountPrefix = "Junctions : ";
constexpr const char* kJunctionsCancelled = "Junctions : cancelled";

std::string FormatJunctionCount(size_t Count) {
  char Text[48];
  std::snprintf(Text, sizeof Text, kJunctionsFoundFormat, static_cast<int>(Count));
  return Text;
}

// Control points saved beside an image, and the question that offers them when it is opened.
constexpr const char* kPointsExtension = ".points";
constexpr const char* kAskRestoreText =
    "The control points of %s were not saved when the program last ended. Restore them?";
constexpr const char* kUnnamedImage = "an image without a file";
constexpr const char* kAskLoadPointsText =
    "Control points of this image were saved in %s. Load them?";

// The "Sub-pixel" option, kept between runs in the main window's group.
const QString kSubpixelSetting =
    QString::fromLatin1(kMainWindowGroup) + QLatin1Char('/') + QString::fromLatin1(kSubpixelKey);

// The warning when no point was found; a region of values above the pixel codes (a gray scan)
// adds the line that suggests binarising.
QString NoPointText(bool HeldValuesAboveCodes) {
  QString Text =
      QString::fromLatin1(kNoPointLine1) + QLatin1Char('\n') + QString::fromLatin1(kNoPointLine2);
  if (HeldValuesAboveCodes) Text += QLatin1Char('\n') + QString::fromLatin1(kNoPointLine3);
  return Text;
}

}  // namespace

TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Find Control Point"));
  setWindowIcon(QIcon(QStringLiteral(":/icon.xpm")));
  setContextMenuPolicy(Qt::NoContextMenu);
  QFont Small = font();
  Small.setPointSize(8);
  setFont(Small);
  move(3, 7);
  resize(219, 125);

  CreateToolBar();
  StatusBar = new QStatusBar(this);
  StatusBar->setFixedHeight(std::max(kStatusBarHeight, StatusBar->sizeHint().height()));
  StatusLabel = new QLabel(StatusBar);
  StatusBar->addWidget(StatusLabel, 1);
  setStatusBar(StatusBar);
  CreateMenus();
  FormCreate();
}

void TForm1::CreateToolBar() {
  ControlBar1 = new QWidget(this);
  setCentralWidget(ControlBar1);
  ToolBar1 = new QToolBar(ControlBar1);
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(32, 32));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBar1->move(11, 2);

  const auto Button = [this](const char* Caption, const char* Image, void (TForm1::*Handler)()) {
    auto* Tool = new QToolButton(ToolBar1);
    Tool->setText(QString::fromLatin1(Caption));
    Tool->setIcon(QIcon(QString::fromLatin1(Image)));
    Tool->setIconSize(QSize(32, 32));
    Tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Tool->setAutoRaise(true);
    // As wide as the layout's buttons, or wider where the caption needs it.
    Tool->setFixedSize(std::max(kToolButtonSize.width(), Tool->sizeHint().width()),
                       kToolButtonSize.height());
    ToolBar1->addWidget(Tool);
    connect(Tool, &QToolButton::clicked, this, Handler);
    return Tool;
  };
  ToolButton1 = Button("Open Image", ":/open.xpm", &TForm1::Open1Click);
  ToolButton2 = Button("Find Control Point", ":/findpoint.xpm", &TForm1::FindControlPointClick);
  ToolBar1->adjustSize();
  // The window holds the whole tool bar, with the same margin on both sides.
  resize(std::max(width(), ToolBar1->geometry().right() + 1 + ToolBar1->x()), height());
}

void TForm1::CreateMenus() {
  MainMenu1 = menuBar();
  const auto Item = [this](QMenu* Menu, const char* Caption, void (TForm1::*Handler)()) {
    QAction* Action = Menu->addAction(QString::fromLatin1(Caption));
    if (Handler) connect(Action, &QAction::triggered, this, Handler);
    return Action;
  };
  const auto Option = [&Item](QMenu* Menu, const char* Caption, bool Checked,
                              void (TForm1::*Handler)()) {
    QAction* Action = Item(Menu, Caption, Handler);
    Action->setCheckable(true);
    Action->setChecked(Checked);
    return Action;
  };

  File1 = MainMenu1->addMenu(QStringLiteral("File"));
  Open1 = Item(File1, "Open ...", &TForm1::Open1Click);
  N1 = File1->addSeparator();
  Exit1 = Item(File1, "Exit", &TForm1::Exit1Click);

  Find1 = MainMenu1->addMenu(QStringLiteral("Find"));
  Interpixel1 = Option(Find1, "Interpixel", false, &TForm1::Interpixel1Click);
  N2 = Find1->addSeparator();
  Pruning1 = Option(Find1, "Pruning", false, nullptr);
  N3 = Find1->addSeparator();
  PointType1 = Find1->addMenu(QStringLiteral("Point Type"));
  PointTypeGroup = new QActionGroup(this);
  PointTypeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  Crossing1 = PointTypeGroup->addAction(Option(PointType1, "Crossing", true, nullptr));
  AnyIntersections1 =
      PointTypeGroup->addAction(Option(PointType1, "Any Intersections", false, nullptr));
  Subpixel1 = Option(Find1, "Sub-pixel", ProgramSettings().value(kSubpixelSetting, false).toBool(),
                     &TForm1::Subpixel1Click);
  FindPoint1 = Item(Find1, "Find Point", &TForm1::FindControlPointClick);
  N4 = Find1->addSeparator();
  ControlPoints1 = Item(Find1, "Control Points", &TForm1::ControlPoints1Click);
  N5 = Find1->addSeparator();
  FindAllJunctions1 = Item(Find1, "Find All Junctions", &TForm1::FindAllJunctions1Click);
  ClearJunctions1 = Item(Find1, "Clear Junctions", &TForm1::ClearJunctions1Click);
  N6 = Find1->addSeparator();
  Grid1 = Item(Find1, "Grid...", &TForm1::Grid1Click);

  Window1 = MainMenu1->addMenu(QStringLiteral("Window"));
  SourceView1 = Item(Window1, "Source View", &TForm1::SourceView1Click);
  WorkView1 = Item(Window1, "Work View", &TForm1::WorkView1Click);
  ControlPointsWindow1 = Item(Window1, "Control Points", &TForm1::ControlPoints1Click);

  Help1 = MainMenu1->addMenu(QStringLiteral("Help"));
  About1 = Item(Help1, "About", &TForm1::About1Click);
}

void TForm1::FormCreate() {
  SourceView = new TViewImageForm(this);
  // However small the image, the menus and the status bar read in full.
  SourceView->KeepReadableWidth = true;
  SourceView->OnSelect = [this](TViewImageForm* Sender) { SourceViewSelect(Sender); };
  SourceView->OnCloseImageQuery = [this] { return ControlPointsForm->CloseQuery(); };
  SourceView->OnNewImage = [this] { NewSourceImage(); };
  WorkView = new TViewImageForm(this);
  // The work view shows its small region enlarged, in a window wide enough for its menu bar
  // and status panels.
  WorkView->KeepReadableWidth = true;
  // On a first start the windows are placed, before they show (so that the window manager
  // takes the places for their frames), where none hides another: the source view below the
  // main window, clear of its frame, and the work view beside the source view.
  FArranging = !SourceView->SettingsRestored || !WorkView->SettingsRestored;
  if (!SourceView->SettingsRestored) {
    const TRect64 Below = MoveBelow(OuterBounds(*SourceView), OuterBounds(*this), kWindowGap);
    SourceView->move(SourceView->x(), static_cast<int>(Below.Top));
  }
  if (!WorkView->SettingsRestored) {
    WorkView->SetZoom(kWorkViewZoom);
    WorkView->resize(std::max(WorkView->width(), WorkView->ReadableClientWidth()),
                     WorkView->height());
    PlaceWindowBeside(*WorkView, {OuterBounds(*SourceView), OuterBounds(*this)});
  }
  SourceView->show();
  WorkView->show();
  FControlPointsPlaced = ProgramSettings().contains(
      QString::fromLatin1(kControlPointsGroup) + QLatin1Char('/') + QString::fromLatin1(kLeftKey));
  ControlPointsForm = new TControlPointsForm(this);
  ControlPointsForm->OnPointsChanged = [this] { ShowControlPointMarkers(); };
  ControlPointsForm->OnTableChanged = [this] {
    KeepRecovery();
    UpdateGridItem();
  };
  ControlPointsForm->OnSelectPoint = [this](const TTablePoint& P) { SelectControlPoint(P); };
  // A VRT refers to the image's file as that file holds it: for a binarised image, the scan.
  ControlPointsForm->SourceImage = [this] {
    return TSourceImage{SourceView->FileName,
                        SourceView->Scan ? SourceView->Scan.get() : &SourceView->GetBitmap()};
  };
  ExecGridDialog = [](TGridForm& Dialog) { return Dialog.exec() == QDialog::Accepted; };
  UpdateGridItem();
}

void TForm1::SourceView1Click() {
  ShowAndRaise(SourceView);
}

void TForm1::WorkView1Click() {
  ShowAndRaise(WorkView);
}

void TForm1::SetDialogs(const TDialogHooks& Hooks) {
  Dialogs = Hooks;
  SourceView->Dialogs = Hooks;
  WorkView->Dialogs = Hooks;
  ControlPointsForm->Dialogs = Hooks;
}

void TForm1::OpenStartImage(const QString& Path) {
  RunCommand(this, Dialogs, [this, &Path] {
    const std::string Name = QFile::encodeName(Path).toStdString();
    if (!QFileInfo(Path).isFile()) {
      QString Message = QString::fromLatin1(kMsgCannotOpen);
      throw EImageFileError(Message.replace(QStringLiteral("%s"), Path).toStdString());
    }
    SourceView->LoadImage(Name);
  });
}

void TForm1::FindControlPointNear(TPoint P) {
  SourceView->SelectedPoint = P;
  SourceViewSelect(SourceView);
  FindControlPointClick();
}

void TForm1::OfferRecovery() {
  std::optional<TRecovery> Recovery;
  RunCommand(this, Dialogs, [&Recovery] { Recovery = ReadRecovery(); });
  if (!Recovery) return;
  const QString Image = Recovery->ImageName.empty()
                            ? QString::fromLatin1(kUnnamedImage)
                            : QFile::decodeName(QByteArray::fromStdString(Recovery->ImageName));
  QString Question = QString::fromLatin1(kAskRestoreText);
  if (!Dialogs.Confirm(this, Question.replace(QStringLiteral("%s"), Image))) {
    RemoveRecovery();
    return;
  }
  if (!Recovery->ImageName.empty()) {
    FRestoring = true;
    OpenStartImage(Image);
    FRestoring = false;
  }
  ControlPointsForm->RestoreTable(std::move(Recovery->Table));
  ShowControlPoints();
}

void TForm1::KeepRecovery() {
  try {
    if (ControlPointsForm->Modified())
      WriteRecovery(ControlPointsForm->Table(), SourceView->FileName);
    else
      RemoveRecovery();
  } catch (const std::exception& Error) {
    // The work goes on; the status bar tells that it is not kept.
    SetStatusText(Error.what());
  }
}

QString TForm1::StatusText() const {
  return StatusLabel->text();
}

void TForm1::SetStatusText(const std::string& Text) {
  StatusLabel->setText(QString::fromStdString(Text));
  StatusBar->repaint();
}

void TForm1::SourceViewSelect(TViewImageForm* Sender) {
  RunCommand(this, Dialogs, [this, Sender] {
    TBitmap Region;
    const TPoint Origin = CopyPickRegion(SourceView->GetBitmap(), Sender->SelectedPoint, Region);
    WorkView->GetBitmap().Assign(Region);
    RegionOrigin = Origin;
    LastPick = Sender->SelectedPoint;
    WorkView->RefreshView();
  });
}

void TForm1::Open1Click() {
  RunCommand(this, Dialogs, [this] { SourceView->OpenImage(); });
}

void TForm1::Exit1Click() {
  close();
}

void TForm1::Interpixel1Click() {
  if (Interpixel1->isChecked()) Pruning1->setChecked(true);
}

void TForm1::Subpixel1Click() {
  ProgramSettings().setValue(kSubpixelSetting, Subpixel1->isChecked());
}

void TForm1::FindControlPointClick() {
  bool Succeeded = false;
  RunCommand(this, Dialogs, [this, &Succeeded] {
    {
      TWaitCursor Wait;
      const TProcessOptions Options = MenuOptions();
      const TStatusCallback Status = [this](const std::string& Text) { SetStatusText(Text); };
      // Every run starts from a fresh copy of the region at the last pick, taken from the source
      // image as it is now, so that a repeated run gives the same point and a run after a change
      // of options gives the point for the new options. Before the first pick the (empty) work
      // raster is processed. The work view takes the result only once the stages are through,
      // so an error part-way leaves it as it was.
      TFindResult Result;
      if (LastPick) {
        Result = FindControlPointAt(SourceView->GetBitmap(), *LastPick, Options, Status);
      } else {
        Result.Work = WorkView->GetBitmap();
        Result.RegionOrigin = RegionOrigin;
        Result.HeldGrayValues = HoldsGrayValues(Result.Work);
        Result.Point =
            RunControlPointProcess(Result.Work, Options, RegionOrigin, Status, Result.Refined);
      }
      WorkView->GetBitmap().Assign(Result.Work);
      RegionOrigin = Result.RegionOrigin;
      if (!Result.Point) {
        Dialogs.Warning(this, NoPointText(Result.HeldGrayValues));
      } else {
        const TPoint Found = *Result.Point;
        ControlPoint = Found;
        LastRefined = Result.Refined;
        SetStatusText(Result.Refined ? FormatControlPointWithRefined(Found, *Result.Refined)
                                     : FormatControlPoint(Found));
        AddControlPoint(Found, Result.Refined);
        Succeeded = true;
      }
    }
    WorkView->RefreshView();
  });
  // A run that found nothing or failed leaves no stage in the status bar.
  if (!Succeeded) SetStatusText({});
}

void TForm1::MarkControlPoint(TPoint P, const std::optional<TRefinedPoint>& Refined) {
  TBitmap& Source = SourceView->GetBitmap();
  if (P.X < 0 || P.Y < 0 || P.X >= Source.Width() || P.Y >= Source.Height()) return;
  // A direct-colour image takes the red pixel itself; in a palette image the pixel keeps its
  // code, which the processing reads as line or background. Either way the view draws a mark,
  // at the refined position when there is one.
  Source.SetPixelColor(P.X, P.Y, kMarkColor);
  SourceView->Image->AddMarker(Refined ? QPointF(Refined->Point.X, Refined->Point.Y)
                                       : QPointF(P.X, P.Y));
}

TProcessOptions TForm1::MenuOptions() const {
  return {Interpixel1->isChecked(), Pruning1->isChecked(),
          Crossing1->isChecked() ? TPointType::Crossing : TPointType::AnyIntersection,
          Subpixel1->isChecked()};
}

void TForm1::FindAllJunctions1Click() {
  if (FindingJunctions() || LabellingGrid()) return;
  const TProcessOptions Options = MenuOptions();
  // The search runs on a copy, so the source view stays free to repaint and its image cannot
  // change under the search.
  TBitmap Raster = SourceView->GetBitmap();
  SourceView->Image->ClearJunctionMarkers();
  SetStatusText(kJunctionsStatus);
  FJunctionRun.Start<TImageJunctions>(
      kJunctionsProgressLabel, Qt::WindowModal,
      [Options, Raster = std::move(Raster)](const TProgress& Progress) {
        return FindJunctionsInImage(Raster, Options, Progress);
      },
      [this](const TRunOutcome<TImageJunctions>& Outcome) { TakeJunctions(Outcome); });
}

void TForm1::TakeJunctions(const TRunOutcome<TImageJunctions>& Outcome) {
  // A Cancel that came after the last pass has discarded the result too.
  if (Outcome.Cancelled) {
    SetStatusText(kJunctionsCancelled);
    return;
  }
  if (!Outcome.Error.empty()) {
    SetStatusText({});
    Dialogs.Critical(this, QString::fromStdString(Outcome.Error));
    return;
  }
  // The marks sit on the pixel nearest each point, at its refined position when there is one.
  std::vector<TPoint> Points;
  Points.reserve(Outcome.Value->Points.size());
  for (const TImageJunction& P : Outcome.Value->Points) {
    const TPointF At = P.Position();
    Points.push_back(
        {static_cast<int32_t>(std::lround(At.X)), static_cast<int32_t>(std::lround(At.Y))});
  }
  SourceView->Image->SetJunctionMarkers(Points);
  SetStatusText(FormatJunctionCount(Points.size()));
  if (Outcome.Value->HeldGrayValues) Dialogs.Warning(this, NoPointText(true));
}

void TForm1::ClearJunctions1Click() {
  SourceView->Image->ClearJunctionMarkers();
  // The count in the status bar went with the marks.
  if (StatusText().startsWith(QString::fromLatin1(kJunctionsCountPrefix))) SetStatusText({});
}

// The table takes the refined position when there is one. A point the table already holds is
// selected there, not added or marked again.
void TForm1::AddControlPoint(TPoint P, const std::optional<TRefinedPoint>& Refined) {
  const TPointF Pixel = Refined ? Refined->Point : ToPointF(P);
  if (const std::optional<size_t> Known = ControlPointsForm->FindPoint(Pixel)) {
    ControlPointsForm->SelectPoint(*Known);
    return;
  }
  const bool First = ControlPointsForm->Table().Empty();
  MarkControlPoint(P, Refined);
  ControlPointsForm->AddPoint(Pixel);
  if (First) ShowControlPoints();
}

void TForm1::NewSourceImage() {
  // The source view's own window stays free during a junction search, so an image may be
  // opened there meanwhile: the search of the old image is then cancelled, and its marks are
  // never drawn over the new one.
  if (FindingJunctions()) FJunctionRun.Cancel();
  // The image has sized the source view; the windows beside it make room.
  ArrangeBesideSourceView();
  LastPick.reset();
  LastRefined.reset();
  WorkView->GetBitmap() = TBitmap();
  WorkView->RefreshView();
  ControlPointsForm->NewTable();
  if (FRestoring) return;
  const QString Saved = QFile::decodeName(
      QByteArray::fromStdString(ChangeFileExt(SourceView->FileName, kPointsExtension)));
  if (Saved.isEmpty() || !QFileInfo(Saved).isFile()) return;
  QString Question = QString::fromLatin1(kAskLoadPointsText);
  if (!Dialogs.Confirm(this, Question.replace(QStringLiteral("%s"), Saved))) return;
  RunCommand(this, Dialogs, [this, &Saved] {
    ControlPointsForm->LoadPoints(QFile::encodeName(Saved).toStdString());
    ShowControlPoints();
  });
}

void TForm1::ShowControlPointMarkers() {
  std::vector<TNumberedMarker> Markers;
  for (const TTablePoint& P : ControlPointsForm->Table().Points())
    Markers.push_back({P.Pixel.X, P.Pixel.Y, P.Number, P.Enabled});
  SourceView->Image->SetNumberedMarkers(std::move(Markers));
}

void TForm1::SelectControlPoint(const TTablePoint& Point) {
  SourceView->CentreOn(Point.Pixel.X, Point.Pixel.Y);
  SourceView->Image->SetHighlightedMarker(Point.Number);
}

void TForm1::ShowControlPoints() {
  // Beside the image and the work view, where it hides neither the image nor its markers.
  if (!FControlPointsPlaced)
    PlaceWindowBeside(*ControlPointsForm,
                      {OuterBounds(*SourceView), OuterBounds(*WorkView), OuterBounds(*this)});
  FControlPointsPlaced = true;
  ControlPointsForm->show();
}

void TForm1::ArrangeBesideSourceView() {
  if (!FArranging) return;
  const TRect64 Source = OuterBounds(*SourceView);
  if (Overlaps(OuterBounds(*WorkView), Source))
    PlaceWindowBeside(*WorkView, {Source, OuterBounds(*this)});
  if (ControlPointsForm->isVisible() && Overlaps(OuterBounds(*ControlPointsForm), Source))
    PlaceWindowBeside(*ControlPointsForm, {Source, OuterBounds(*WorkView), OuterBounds(*this)});
}

void TForm1::ControlPoints1Click() {
  ShowControlPoints();
  ControlPointsForm->raise();
  ControlPointsForm->activateWindow();
}

void TForm1::closeEvent(QCloseEvent* Event) {
  if (!SourceView->CloseImageQuery()) {
    Event->ignore();
    return;
  }
  // The points are saved or the user discarded them.
  RemoveRecovery();
  Event->accept();
}

void TForm1::About1Click() {
  Dialogs.Information(this, QString::fromLatin1(kAboutText));
}
