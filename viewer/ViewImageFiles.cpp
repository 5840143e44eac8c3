/*
 * Brings images into the window from the open dialog, the recent files, a drop or the clipboard,
 * and saves them. The file routes meet in LoadImage, which reads into a local bitmap, lets
 * CloseImageQuery ask about unsaved changes and only then replaces the shown image; PasteImage
 * keeps the same order. FileName, ImageChanged and Scan describe the current bitmap and must
 * change together with it. Paths are held in the local 8-bit encoding and converted with LocalPath
 * and FromLocalPath where Qt needs them.
 */
#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <filesystem>

#include "BitmapImage.h"
#include "FileMessages.h"
#include "ImageFileErrors.h"
#include "ImageFormats.h"
#include "PathNames.h"
#include "PreparedScan.h"
#include "ViewImageShared.h"
#include "ViewImageUnit.h"
#include "ViewTexts.h"
#include "WindowSettings.h"

namespace {

// The filters of the open dialog, or with Saving of the save dialog: any file, then every format
// of the table that is loaded (saved) as itself, in the table's order, such as
// "JPEG (*.JPG; *.JPEG)|*.jpg;*.jpeg".
QStringList ImageFilters(bool Saving) {
  QString FilterText = QString::fromLatin1(kAllFilesFilter);
  for (const TImageFormat& Format : ImageFormats()) {
    if (Saving ? !Format.Save : !Format.Load) continue;
    std::string Patterns;
    for (const char* Extension : Format.Extensions) {
      if (!Patterns.empty()) Patterns += ';';
      Patterns += '*';
      Patterns += Extension;
    }
    // The upper-case form is for display; the patterns after the bar stay as they are. Extensions
    // .jpg and .jpeg give "*.JPG; *.JPEG" here from "*.jpg;*.jpeg".
    const QString Shown = ToQt(Patterns).toUpper().replace(';', QStringLiteral("; "));
    FilterText +=
        QStringLiteral("|%1 (%2)|%3").arg(QString::fromLatin1(Format.Name), Shown, ToQt(Patterns));
  }
  QStringList Filters;
  for (const std::string& Filter : NameFilters(FilterText.toStdString())) Filters << ToQt(Filter);
  return Filters;
}

constexpr const char* kRecentFileGone =
    "The file %s no longer exists.\nIt was removed from the recent files.";

// The local image file a drag carries, or an empty string.
QString DroppedFile(const QMimeData* Data) {
  // A drag of several files is refused as a whole, and a link that is not a local file also gives
  // an empty string.
  if (!Data || !Data->hasUrls() || Data->urls().size() != 1) return {};
  const QUrl Url = Data->urls().front();
  return Url.isLocalFile() ? Url.toLocalFile() : QString();
}

}  // namespace

QString ToQt(const std::string& Text) {
  return QString::fromStdString(Text);
}
std::string LocalPath(const QString& Path) {
  return QFile::encodeName(Path).toStdString();
}
QString FromLocalPath(const std::string& Path) {
  return QFile::decodeName(QByteArray::fromStdString(Path));
}

// ---------------------------------------------------------------------------------------------
// Opening and saving images

bool TViewImageForm::LoadImage(const std::string& Name) {
  // Reading into a local bitmap leaves the current image untouched when the file cannot be read or
  // the user cancels.
  TBitmap Loaded;
  try {
    if (!LoadImageFile(Name, Loaded, JpegPixelFormat, JpegGrayscale)) return false;
  } catch (const std::exception& Error) {
    throw EImageFileError(MessageNamingFile(Name, Error.what()));
  }
  // Asked only after the file has been read, so nobody has to decide about unsaved changes for a
  // file that does not open.
  if (!CloseImageQuery()) return false;
  GetBitmap() = std::move(Loaded);
  FileName = Name;
  // The next Open starts in this image's folder.
  OpenDir = FolderOf(Name);
  ImageChanged = false;
  Scan.reset();
  Image->ClearMarkers();
  Image->ClearJunctionMarkers();
  // Builds the caption from FileName and ImageChanged, so it has to follow their assignment.
  ShowNewImage();
  RememberRecentFile(Name);
  // Called last, when the bitmap, name, markers and zoom already belong to the new image.
  if (OnNewImage) OnNewImage();
  return true;
}

// Returns true when the current image may be replaced or closed. OnCloseImageQuery has the last
// word, even for an unchanged image; with no handler set the answer is yes.
bool TViewImageForm::CloseImageQuery() {
  if (ImageChanged) {
    QString Text = QString::fromLatin1(kAskSaveImageText);
    Text.replace(QStringLiteral("%s"), FromLocalPath(FileNameOf(FileName)));
    switch (Dialogs.Question(this, Text)) {
      case TQuestionAnswer::qaYes:
        SaveAs1Click();
        // SaveAs1Click returns no result, so the flag tells the outcome: it is still set after a
        // cancelled dialog or a failed save, and the image is then kept.
        if (ImageChanged) return false;
        break;
      case TQuestionAnswer::qaNo:
        break;
      case TQuestionAnswer::qaCancel:
        return false;
    }
  }
  return !OnCloseImageQuery || OnCloseImageQuery();
}

bool TViewImageForm::OpenImage() {
  const QString Name =
      Dialogs.GetOpenFileName(this, FromLocalPath(OpenDir), ImageFilters(/*Saving=*/false));
  if (Name.isEmpty()) return false;
  return LoadImage(LocalPath(Name));
}

void TViewImageForm::Open1Click() {
  RunCommand(this, Dialogs, [this] { OpenImage(); });
}

void TViewImageForm::SaveAs1Click() {
  SaveDialogFileName = FileNameOf(FileName);
  // Filled from the image's folder only while empty, so a folder restored from the settings takes
  // precedence.
  if (SaveDialogInitialDir.empty()) SaveDialogInitialDir = FolderOf(FileName);
  const QString Name = Dialogs.GetSaveFileName(
      this, FromLocalPath(SaveDialogInitialDir), FromLocalPath(SaveDialogFileName),
      ImageFilters(/*Saving=*/true), QString::fromLatin1(kSaveDefaultExt));
  if (Name.isEmpty()) return;
  SaveDialogFileName = LocalPath(Name);
  RunCommand(this, Dialogs, [this] {
    // If this throws, ImageChanged is not cleared and the image still counts as unsaved.
    SaveImageFile(GetBitmap(), SaveDialogFileName);
    // The image now is what the file holds. A binary raster saved over its scan's file replaces
    // the scan there: the image is then that file's, as it reads back.
    ImageChanged = false;
    std::error_code NoFile;
    // Compares the files themselves, not the spelling of their paths. With the error code argument
    // a missing file, such as the made-up name of a pasted image, gives false instead of an
    // exception.
    if (Scan && std::filesystem::equivalent(SaveDialogFileName, FileName, NoFile)) {
      Scan.reset();
      GetBitmap() = LoadScan(FileName, JpegPixelFormat, JpegGrayscale);
      RefreshView();
    }
    // FileName is not changed by saving, so the caption drops the changed state but keeps the
    // name.
    setWindowTitle(ToQt(FormatCaption(FileName, ImageChanged)));
  });
}

// ---------------------------------------------------------------------------------------------
// Recent files and dropped files

void TViewImageForm::RememberRecentFile(const std::string& Name) {
  RecentFiles = AddRecentFile(RecentFiles, Name);
  StoreRecentFiles();
}

void TViewImageForm::StoreRecentFiles() {
  QStringList Names;
  for (const std::string& Name : RecentFiles) Names << FromLocalPath(Name);
  QSettings Settings = ProgramSettings();
  Settings.beginGroup(SettingsSection);
  // An empty list removes the key instead of storing an empty value.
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
    // Name is captured by value because OpenRecentFile erases the entry from RecentFiles and still
    // needs the name for its warning.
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
  // Qt delivers a drop only if the drag was accepted on entry, so an unsuitable drag never gets as
  // far as dropEvent.
  if (!DroppedFile(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TViewImageForm::dropEvent(QDropEvent* Event) {
  const QString Name = DroppedFile(Event->mimeData());
  if (Name.isEmpty()) return;
  Event->acceptProposedAction();
  RunCommand(this, Dialogs, [this, &Name] { LoadImage(LocalPath(Name)); });
}

// ---------------------------------------------------------------------------------------------
// The clipboard

void TViewImageForm::Copy1Click() {
  if (GetBitmap().Empty()) return;
  // A deep copy: the shown image only borrows the bitmap's rows.
  QGuiApplication::clipboard()->setImage(Image->DisplayImage().copy());
}

void TViewImageForm::PasteImage() {
  const QImage Clip = QGuiApplication::clipboard()->image();
  if (Clip.isNull()) return;
  // Converted before the question, so a failing conversion leaves the current image in place.
  TBitmap Pasted = BitmapFromImage(Clip);
  if (!CloseImageQuery()) return;
  GetBitmap().Assign(Pasted);
  Image->ClearMarkers();
  Image->ClearJunctionMarkers();
  NewImageName();
  // A pasted image starts as unchanged: CloseImageQuery does not offer to save it until something
  // sets the flag.
  ImageChanged = false;
  Scan.reset();
  ShowNewImage();
  if (OnNewImage) OnNewImage();
}

void TViewImageForm::NewImageName() {
  // The :: selects the free function, which this member would otherwise hide. Advancing the number
  // afterwards gives the next image a different one.
  FileName = ::NewImageName(NextImageNumber);
  ++NextImageNumber;
}

void TViewImageForm::Paste1Click() {
  RunCommand(this, Dialogs, [this] { PasteImage(); });
}
