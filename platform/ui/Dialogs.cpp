// File dialogs over QFileDialog, message dialogs over the layer's message box,
// input boxes.

#include "platform/ui/Dialogs.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TryFinally.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WindowBridge.h"

#include <QApplication>
#include <algorithm>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLocale>
#include <QPointer>

namespace {
// The hook lives in a function-local static, so it exists before any caller sets it. While it is
// empty, Execute shows the real Qt dialog.
TFileDialogHook &FileHook() {
  static TFileDialogHook h;
  return h;
}
// This is the input-box counterpart of FileHook. InputQuery reads it before it looks for a
// QApplication.
TInputQueryHook &InputHook() {
  static TInputQueryHook h;
  return h;
}
// This gives the parent for the Qt dialogs: the active form's widget, but only when Screen exists,
// has an active form and that form's handle is allocated. In every other case the dialog gets no
// parent.
QWidget *ActiveWidget() {
  if (Screen && Screen->ActiveCustomForm() &&
      Screen->ActiveCustomForm()->HandleAllocated())
    return Screen->ActiveCustomForm()->Widget();
  return nullptr;
}
// Qt's file model writes sizes and dates in the system's locale (C: "KiB", English months)
// and file types in texts its Russian translation lacks; the dialog shows them in the
// application's locale and language.
class TFileListTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the display text of columns 1 to 3 (size, type, modification date) is rewritten, and
    // only when the source is a QFileSystemModel. Every other role, column or source model passes
    // through unchanged, and folders keep Qt's own size text.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        // A default-constructed QLocale is the application's default locale, not the system's.
        const QLocale locale;
        switch (index.column()) {
        case 1:
            if (info.isDir()) return QIdentityProxyModel::data(index, role);
            return SizeText(info.size(), locale);
        case 2:
            return TypeText(info, locale);
        default:
            return locale.toString(info.lastModified(), QLocale::ShortFormat);
        }
    }

private:
    // Qt writes the units in English ("KiB") whatever the locale.
    static QString SizeText(qint64 size, const QLocale& locale) {
        // Worked example: 1536 bytes is divided once to 1.5 and shown with two decimals in the
        // first unit. 3 * 1024^3 bytes is divided twice more and lands on the third unit. The loop
        // stops at the last unit, so larger sizes show values of 1024 or more there.
        if (locale.language() != QLocale::Russian) return locale.formattedDataSize(size);
        if (size < 1024) return QStringLiteral("%1 байт").arg(locale.toString(size));
        static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
        double value = double(size) / 1024;
        size_t unit = 0;
        for (; value >= 1024 && unit + 1 < std::size(units); ++unit)
            value /= 1024;
        return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', 2), QString::fromUtf8(units[unit]));
    }
    static QString TypeText(const QFileInfo& info, const QLocale& locale) {
        const char* context = "QAbstractFileIconProvider";
        const bool russian = locale.language() == QLocale::Russian;
        // The built-in Russian text is used only when the locale is Russian and the installed
        // translation handed back the English source unchanged. Any real translation wins.
        auto tr = [&](const char* text, const char* ru) {
            const QString t = QCoreApplication::translate(context, text);
            return russian && t == QLatin1String(text) ? QString::fromUtf8(ru) : t;
        };
        if (info.isDir()) return tr("Folder", "Папка");
        if (info.suffix().isEmpty()) return tr("File", "Файл");
        // The suffix fills %1 after translation, so each language places it where its own text
        // puts %1.
        return tr("%1 File", "Файл %1").arg(info.suffix());
    }
};

// Worked example: "Text|*.txt|All|*.*" gives two pairs. A trailing description without a pattern
// is dropped, and an empty filter splits into one empty part and gives no pairs.
std::vector<std::pair<String, String>> ParseFilter(const String &f) {
  std::vector<std::pair<String, String>> r;
  QStringList parts = f.split(QLatin1Char('|'));
  for (int i = 0; i + 1 < parts.size(); i += 2)
    r.push_back({parts[i], parts[i + 1]});
  return r;
}
} // namespace

void SetFileDialogHook(TFileDialogHook Hook) { FileHook() = std::move(Hook); }
void SetInputQueryHook(TInputQueryHook Hook) { InputHook() = std::move(Hook); }

TOpenDialog::TOpenDialog(TComponent *AOwner) : TCommonDialog(AOwner) {
  FFiles = std::make_unique<TStringList>();
}
TOpenDialog::~TOpenDialog() = default;

// Out of range, including 0, gives an empty string.
String TOpenDialog::FilterPattern(int Index) const {
  auto f = ParseFilter(FFilter);
  if (Index < 1 || Index > int(f.size()))
    return {};
  return f[size_t(Index - 1)].second;
}

String TOpenDialog::CompleteFileName(const String &Name,
                                     int FilterIndex) const {
  // An empty name, or one that already has an extension, comes back unchanged.
  if (Name.isEmpty() || !ExtractFileExt(Name).isEmpty())
    return Name;
  // The chosen filter's first pattern decides when it names one extension
  // ("*.txt").
  String pattern =
      FilterPattern(FilterIndex).split(QLatin1Char(';')).value(0).trimmed();
  // Worked example: the filter "*.txt;*.log" gives the first pattern "*.txt" and the extension
  // "txt", so "report" becomes "report.txt". With "*.*" the part after the dot is "*", which holds
  // a wildcard, so DefaultExt is used instead.
  int dot = pattern.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) {
    String ext = pattern.mid(dot + 1);
    if (!ext.isEmpty() && !ext.contains(QLatin1Char('*')) &&
        !ext.contains(QLatin1Char('?')))
      return Name + QLatin1Char('.') + ext;
  }
  // DefaultExt may be given with or without its dot; ".csv" and "csv" both add ".csv".
  if (!FDefaultExt.isEmpty()) {
    String ext = FDefaultExt.startsWith(QLatin1Char('.')) ? FDefaultExt.mid(1)
                                                          : FDefaultExt;
    return Name + QLatin1Char('.') + ext;
  }
  return Name;
}

// The checks run in a fixed order and the first that applies decides. A missing directory comes
// first. For open dialogs a missing file follows, then the create prompt; for save dialogs, the
// overwrite prompt. With ofFileMustExist set, ofCreatePrompt is never reached for a missing file.
bool TOpenDialog::CheckChoice(const String &Name) {
  QFileInfo fi(Name);
  // The standard texts of Qt's own file dialog, in the language of its installed translation.
  auto tr = [](const char *text) {
    return QCoreApplication::translate("QFileDialog", text);
  };
  String title =
      FTitle.isEmpty() ? (IsSaveDialog() ? tr("Save As") : tr("Open")) : FTitle;
  if (FOptions.Contains(ofPathMustExist) && !fi.absoluteDir().exists()) {
    MessageBox(nullptr,
               tr("%1\nDirectory not found.\nPlease verify the correct "
                  "directory name was given.")
                   .arg(Name),
               title, MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!IsSaveDialog() && FOptions.Contains(ofFileMustExist) && !fi.exists()) {
    MessageBox(nullptr,
               Name +
                   QStringLiteral(
                       "\nFile not found.\nCheck the file name and try again."),
               title, MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!IsSaveDialog() && FOptions.Contains(ofCreatePrompt) && !fi.exists()) {
    // Yes accepts the name. No refuses it, and Execute shows the dialog again.
    return MessageBox(nullptr,
                      Name + QStringLiteral("\nThis file does not exist.\nDo "
                                            "you want to create it?"),
                      title, MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  if (IsSaveDialog() && FOptions.Contains(ofOverwritePrompt) && fi.exists()) {
    return MessageBox(
               nullptr,
               tr("%1 already exists.\nDo you want to replace it?").arg(Name),
               title, MB_YESNO | MB_ICONWARNING) == IDYES;
  }
  return true;
}

// The dialog is shown, or the hook is asked, and then the name is completed and checked. This
// repeats, up to 16 times, while CheckChoice refuses. FileName and FilterIndex change only when a
// choice is accepted. OnShow and OnClose each fire once per call, cancelled or not.
bool TOpenDialog::Execute() {
  if (OnShow)
    OnShow(this);
  String name = FFileName;
  int index = FFilterIndex;
  bool accepted = false;
  // A refused choice keeps the dialog open, as the system dialog does.
  for (int attempt = 0; attempt < 16 && !accepted; ++attempt) {
    bool ok = false;
    if (FileHook()) {
      ok = FileHook()(this, IsSaveDialog(), name, index);
    } else if (QApplication::instance()) {
      QFileDialog dlg(ActiveWidget(), FTitle);
      dlg.setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave
                                       : QFileDialog::AcceptOpen);
      // Qt is kept from asking about overwrites, because CheckChoice asks once, and only when
      // ofOverwritePrompt is set.
      dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
      // The proxy's parent is the dialog, which deletes it when it goes.
      dlg.setProxyModel(new TFileListTexts(&dlg));
      // Save mode keeps Qt's default file mode.
      if (!IsSaveDialog())
        dlg.setFileMode(
            FOptions.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
            : FOptions.Contains(ofFileMustExist)  ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
      QStringList filters;
      for (auto &[desc, pat] : ParseFilter(FFilter)) {
        String p = pat;
        // Qt's name filters separate patterns with spaces: "Text (*.txt *.log)".
        p.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(desc, p);
      }
      if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // A FilterIndex of 0 or below is clamped to the first filter.
        dlg.selectNameFilter(filters.value(std::max(0, index - 1)));
      }
      // InitialDir wins; without it the dialog opens in the folder of the current name.
      String dir = FInitialDir.isEmpty() ? ExtractFilePath(name) : FInitialDir;
      if (!dir.isEmpty())
        dlg.setDirectory(dir);
      if (!name.isEmpty())
        dlg.selectFile(ExtractFileName(name));
      ok = ExecModalDialog(dlg) == QDialog::Accepted &&
           !dlg.selectedFiles().isEmpty();
      if (ok) {
        name = dlg.selectedFiles().first();
        // indexOf gives -1 when the selected filter is not in the list, so the stored FFilterIndex
        // is kept.
        index = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
        if (index < 1)
          index = FFilterIndex;
        FFiles->Clear();
        for (const QString &f : dlg.selectedFiles())
          FFiles->Add(f);
      }
    }
    // Cancel, or a hook answering false, ends the loop with accepted still false.
    if (!ok)
      break;
    name = CompleteFileName(name, index);
    accepted = CheckChoice(name);
    // With a hook, a refused retry whose completed name equals the stored FileName ends the loop
    // early instead of asking again until the 16 attempts run out.
    if (!accepted && FileHook() && attempt > 0 && name == FFileName)
      break;
  }
  if (accepted) {
    FFileName = name;
    FFilterIndex = index;
    // A multi-selection keeps every chosen file. Otherwise Files holds just the completed name,
    // which may differ from what the dialog or hook returned.
    if (FFiles->Count() <= 1) {
      FFiles->Clear();
      FFiles->Add(name);
    }
  }
  if (OnClose)
    OnClose(this);
  return accepted;
}

// ---------------------------------------------------------------------------------------------
int ExecModalDialog(QDialog &Dialog) {
  // The QPointer goes null if the window is destroyed while the dialog runs.
  const QPointer<QWidget> wasActive = QApplication::activeWindow();
  TBoxAnswerWatch answer(&Dialog, wasActive);
  // GiveActivationBack runs right after exec returns, before answer.Finish in the second lambda.
  return TryFinally(
      [&] {
        const int result = Dialog.exec();
        GiveActivationBack(wasActive);
        return result;
      },
      [&] { answer.Finish(); });
}

int MessageDlg(const String &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
               int) {
  // Exact button sets are matched first, then partial ones. Any other set with both Yes and No
  // becomes Yes/No, plus Cancel when present. Any other set with Cancel becomes OK/Cancel, and
  // everything else gets a lone OK. For example, {mbYes, mbNo, mbAll} gives MB_YESNO.
  UINT flags = MB_OK;
  if (Buttons == TMsgDlgButtons{mbYes, mbNo})
    flags = MB_YESNO;
  else if (Buttons == TMsgDlgButtons{mbYes, mbNo, mbCancel})
    flags = MB_YESNOCANCEL;
  else if (Buttons == TMsgDlgButtons{mbOK, mbCancel})
    flags = MB_OKCANCEL;
  else if (Buttons == TMsgDlgButtons{mbAbort, mbRetry, mbIgnore})
    flags = MB_ABORTRETRYIGNORE;
  else if (Buttons == TMsgDlgButtons{mbRetry, mbCancel})
    flags = MB_RETRYCANCEL;
  else if (Buttons.Contains(mbYes) && Buttons.Contains(mbNo))
    flags = Buttons.Contains(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if (Buttons.Contains(mbCancel))
    flags = MB_OKCANCEL;
  // mtCustom adds no icon and uses the application title. Without Application the caption is
  // empty.
  String caption;
  switch (DlgType) {
  case mtWarning:
    flags |= MB_ICONWARNING;
    caption = QStringLiteral("Warning");
    break;
  case mtError:
    flags |= MB_ICONERROR;
    caption = QStringLiteral("Error");
    break;
  case mtInformation:
    flags |= MB_ICONINFORMATION;
    caption = QStringLiteral("Information");
    break;
  case mtConfirmation:
    flags |= MB_ICONQUESTION;
    caption = QStringLiteral("Confirm");
    break;
  case mtCustom:
    caption = Application ? Application->Title() : String();
    break;
  }
  // Message box answers are the modal results (IDOK = mrOk ... IDNO = mrNo).
  return MessageBox(nullptr, Msg, caption, flags);
}

// The caption is the application title, or empty when there is no Application.
void ShowMessage(const String &Msg) {
  MessageBox(nullptr, Msg, Application ? Application->Title() : String(),
             MB_OK);
}

// When a hook is set, it answers instead of any dialog. Without a QApplication nothing can be
// shown, so the function answers false and Value keeps its old content.
bool InputQuery(const String &ACaption, const String &APrompt, String &Value) {
  if (InputHook())
    return InputHook()(ACaption, APrompt, Value);
  if (!QApplication::instance())
    return false;
  QInputDialog dlg(ActiveWidget());
  dlg.setWindowTitle(ACaption);
  dlg.setLabelText(APrompt);
  dlg.setInputMode(QInputDialog::TextInput);
  dlg.setTextValue(Value);
  // Wide enough for the whole caption in the title bar.
  const int width = TitleFitWidth(ACaption);
  dlg.setMinimumWidth(width);
  dlg.resize(std::max(width, dlg.sizeHint().width()), dlg.sizeHint().height());
  // On cancel Value keeps its old content.
  if (ExecModalDialog(dlg) != QDialog::Accepted)
    return false;
  Value = dlg.textValue();
  return true;
}

String InputBox(const String &ACaption, const String &APrompt,
                const String &ADefault) {
  // The call works on a copy, so a hook that edits the value and then answers false still leaves
  // ADefault as the result.
  String v = ADefault;
  return InputQuery(ACaption, APrompt, v) ? v : ADefault;
}
