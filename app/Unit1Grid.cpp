// The main window's "Grid...": the grid labelling of the source image from the table's labelled
// points, on a thread of its own.
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "ControlPointProcess.h"
#include "GridForm.h"
#include "GridTable.h"
#include "Unit1.h"

namespace {

constexpr const char* kGridProgressLabel = "Labelling the grid ...";
constexpr const char* kGridStatus = "Processing : Grid";
constexpr const char* kGridStatusPrefix = "Grid : ";
constexpr const char* kGridCancelled = "Grid : cancelled";
constexpr const char* kAskReplaceText =
    "Replace the %1 control points of the table by the %2 grid crossings found?\n"
    "No keeps them and adds the crossings; Cancel leaves the table as it is.";

}  // namespace

void TForm1::UpdateGridItem() {
  Grid1->setEnabled(GridLabelsOf(ControlPointsForm->Table()).size() >= 2);
}

void TForm1::Grid1Click() {
  if (FindingJunctions() || LabellingGrid()) return;
  const TControlPointTable& Table = ControlPointsForm->Table();
  std::vector<TGridLabel> Labels = GridLabelsOf(Table);
  if (Labels.size() < 2) return;
  TGridInput Initial = FLastGrid;
  if (!Table.Crs().empty()) Initial.Crs = Table.Crs();
  TGridForm Dialog(this, Initial);
  if (!ExecGridDialog(Dialog)) return;
  FLastGrid = Dialog.Input();
  TGridInput Grid = FLastGrid;
  Grid.Labels = std::move(Labels);

  const TProcessOptions Options = MenuOptions();
  // The labelling runs on a copy of the image, beside the scan a binarised image was made of
  // (which no command changes), so that the crossings are placed on the scan's values as findcp
  // grid --binarize places them. Its progress dialog holds every window of the program, so that
  // neither the image nor the table can change before its crossings join the table.
  TBitmap Raster = SourceView->GetBitmap();
  SetStatusText(kGridStatus);
  FGridRun.Start<TGridLabelling>(
      kGridProgressLabel, Qt::ApplicationModal,
      [Options, Grid = std::move(Grid), Raster = std::move(Raster),
       Scan = SourceView->Scan](const TProgress& Progress) {
        try {
          return Scan ? LabelGridCrossings(Raster, *Scan, Grid, Options, Progress)
                      : LabelGridCrossings(Raster, Grid, Options, Progress);
        } catch (const std::exception& Error) {
          // An unbinarised gray image gets Find's hint to binarise it.
          if (!HoldsGrayValues(Raster)) throw;
          throw std::runtime_error(Error.what() + std::string("\n") + kNoPointLine3);
        }
      },
      [this](const TRunOutcome<TGridLabelling>& Outcome) { TakeGrid(Outcome); });
}

void TForm1::TakeGrid(const TRunOutcome<TGridLabelling>& Outcome) {
  // As for the junction search, a Cancel after the last step has discarded the result.
  if (Outcome.Cancelled) {
    SetStatusText(kGridCancelled);
    return;
  }
  if (!Outcome.Error.empty()) {
    SetStatusText({});
    Dialogs.Critical(this, QString::fromStdString(Outcome.Error));
    return;
  }
  const TGridLabelling& Labelling = *Outcome.Value;
  const TControlPointTable& Table = ControlPointsForm->Table();
  const QString Question =
      QString::fromLatin1(kAskReplaceText).arg(Table.Size()).arg(Labelling.Table.Size());
  const TQuestionAnswer Answer = Dialogs.Question(this, Question);
  if (Answer == TQuestionAnswer::qaCancel) {
    SetStatusText(kGridCancelled);
    return;
  }
  ControlPointsForm->ReplaceTable(AddGridCrossings(
      Table, Labelling.Table, Answer == TQuestionAnswer::qaYes, kSamePointDistance));
  ControlPointsForm->show();
  SetStatusText(kGridStatusPrefix + FormatGridSummary(Labelling));
}
