// The main window: its construction, skeleton, right panel, menus, status bar and dialogs.

#include "lib/memtable/MemTableEh.h"
#include "lib/lang/LayoutHelpers.h"
#include "app/MainUnit.h"
#include "app/Rs485Unit.h"

#include "lib/lang/LangUnit.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace layout;

// Cleared by the destructor when it points to the form being destroyed.
TMainForm* MainForm = nullptr;

namespace {

// Controls in screen order: row by row from the top and left to right within a row. A control
// joins a row when at least half of its height lies beside the row's extent, so that a tall box
// standing beside a column of edits comes before that column, and a button a pixel higher than the
// edit it stands beside comes after it.
std::vector<TWinControl*> InRows(std::vector<TWinControl*> Controls) {
    // Example: with a row spanning 0–30, a control at 20–40 overlaps it by 10. Since 2*10 is not
    // below its height of 20, it joins the row. A control at 20–41 starts a new row. A row's top
    // stays that of its first control, while its bottom grows.
    std::stable_sort(Controls.begin(), Controls.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->Top() < b->Top(); });
    std::vector<std::pair<int, TWinControl*>> keyed; // (row, control)
    int row = -1, rowTop = 0, rowBottom = 0;
    for (TWinControl* c : Controls) {
        const int top = c->Top(), bottom = c->Top() + c->Height();
        const int overlap = std::min(bottom, rowBottom) - std::max(top, rowTop);
        if (row < 0 || 2 * overlap < c->Height()) {
            ++row;
            rowTop = top;
            rowBottom = bottom;
        } else {
            rowBottom = std::max(rowBottom, bottom);
        }
        keyed.emplace_back(row, c);
    }
    // Within a row, controls go by Left, then by Top. The stable sort keeps the incoming order for
    // full ties.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second->Left() != b.second->Left()) return a.second->Left() < b.second->Left();
        return a.second->Top() < b.second->Top();
    });
    std::vector<TWinControl*> ordered;
    for (const auto& k : keyed)
        ordered.push_back(k.second);
    return ordered;
}

// Only windowed controls take part in tab order, so the others are skipped.
std::vector<TWinControl*> WindowedChildren(TWinControl* Parent) {
    std::vector<TWinControl*> children;
    for (int i = 0; i < Parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(Parent->Controls(i))) children.push_back(w);
    return children;
}

void SetTabOrders(const std::vector<TWinControl*>& Ordered) {
    for (size_t i = 0; i < Ordered.size(); ++i)
        if (Ordered[i]->TabOrder() != int(i)) Ordered[i]->SetTabOrder(int(i));
}

// Tab follows the screen: each container's windowed children in rows (InRows).
void OrderTabsByPosition(TWinControl* Parent) {
    // Recurses into every windowed child, so nested containers are ordered the same way.
    const std::vector<TWinControl*> children = WindowedChildren(Parent);
    SetTabOrders(InRows(children));
    for (TWinControl* c : children)
        OrderTabsByPosition(c);
}

// A container laid out as two columns of unlike controls (edits on the left, check boxes on the
// right, each column with its own pitch): down the left column first, then down the right one.
void OrderTabsByColumns(TWinControl* Parent, int RightColumnLeft) {
    // A control whose Left equals RightColumnLeft goes to the right column.
    std::vector<TWinControl*> left, right;
    for (TWinControl* c : WindowedChildren(Parent))
        (c->Left() >= RightColumnLeft ? right : left).push_back(c);
    std::vector<TWinControl*> ordered = InRows(left);
    for (TWinControl* c : InRows(right))
        ordered.push_back(c);
    SetTabOrders(ordered);
}

} // namespace

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner, 0) {
    // These hooks supply the time, waiting and the current date. Waiting goes through
    // WaitForAdapter.
    TickCount = [] { return GetTickCount(); };
    SleepMs = [this](uint32_t ms) { WaitForAdapter(ms); };
    NowFn = [] { return Now(); };

    SetName(QStringLiteral("MainForm"));
    SetCaption(QStringLiteral("Настройка КВИНТОРЕЛЬ"));
    SetBorderStyle(bsSingle);
    SetBorderIcons({biSystemMenu, biMinimize});
    SetPosition(poMainFormCenter);
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetHeight(-11);
    SetClientWidth(881);
    SetClientHeight(446);
    CreateLayout();
    // Tabs are ordered after the whole layout exists. The column order of the options group then
    // replaces the row order it just got, using the first option check box's Left as the boundary.
    OrderTabsByPosition(this);
    OrderTabsByColumns(MainDeviceOptionsGroupBox, DevDispOnCheckBox->Left());

    // The language is applied before the version is appended, so the translated caption keeps the
    // version.
    ApplyLanguage(this, LanguageFileName);
    SetCaption(Caption() + QLatin1Char(' ') + QString::fromLatin1(Version));
    MainPageControl->SetActivePageIndex(0);
    ControlPageControl->SetActivePageIndex(0);
    RS485PageControl->SetActivePageIndex(0);
    FillRs485FunctionBoxes();
    EmptyEventsTable();
    EthFilesSpaceStaticText->SetCaption(FilesSpaceText(0, 0, 0));
    MainPageControl->SetActivePageIndex(0);
    ControlPageControl->SetActivePageIndex(0);
    RS485PageControl->SetActivePageIndex(0);
}

TMainForm::~TMainForm() {
    // The device is closed only if a handle is open, inside DestructorCleanup.
    if (DeviceHandle) DestructorCleanup(this, [this] { CloseDevice(); });
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateLayout() {
    // Docked edges first, so that the page control takes what is left.
    MainStatusBar = Add<TStatusBar>(this, this, QStringLiteral("MainStatusBar"), 0, 427, 881, 19);
    MainStatusBar->SetAlign(alBottom);
    MainStatusBar->SetSimplePanel(false);
    MainStatusBar->Panels()->Add()->SetWidth(150);
    MainStatusBar->Panels()->Add()->SetWidth(50);

    RightPanel = Add<TPanel>(this, this, QStringLiteral("RightPanel"), 766, 0, 115, 427);
    RightPanel->SetAlign(alRight);
    RightPanel->SetCaption(String());

    MainPageControl = Add<TPageControl>(this, this, QStringLiteral("MainPageControl"), 0, 0, 766, 427);
    MainPageControl->SetAlign(alClient);

    // Colours are recorded only after every page is built. BuiltColor later restores them, for
    // instance in ShowUnitsCodeState.
    CreateGasAnalyserPage();
    CreateInterfacePage();
    CreateRs485Page();
    CreateEthernetPage();
    CreateRightPanelAndMenus();
    RecordBuiltColors(MainPageControl);
}

void TMainForm::CreateRightPanelAndMenus() {
    ConfigGroupBox = Group(this, RightPanel, QStringLiteral("ConfigGroupBox"), QStringLiteral("Конфигурация"),
                           6, 4, 103, 90);
    DevReadBitBtn = Add<TBitBtn>(this, ConfigGroupBox, QStringLiteral("DevReadBitBtn"), 9, 22, 85, 25);
    DevReadBitBtn->SetCaption(QStringLiteral("Загрузить"));
    DevReadBitBtn->OnClick = TNotifyEvent(this, &TMainForm::DevReadBitBtnClick);
    DevWriteBitBtn = Add<TBitBtn>(this, ConfigGroupBox, QStringLiteral("DevWriteBitBtn"), 9, 55, 85, 25);
    DevWriteBitBtn->SetCaption(QStringLiteral("Сохранить"));
    DevWriteBitBtn->OnClick = TNotifyEvent(this, &TMainForm::DevWriteBitBtnClick);
    CloseButton =
        Button(this, RightPanel, QStringLiteral("CloseButton"), QStringLiteral("Выход"), 15, 395, 85);
    CloseButton->SetAnchors({akLeft, akBottom});
    CloseButton->OnClick = TNotifyEvent(this, &TMainForm::CloseButtonClick);

    // The image list must exist and be filled before the menus take it. The menu image indexes
    // refer to it.
    MainImageList = new TImageList(this);
    MainImageList->SetName(QStringLiteral("MainImageList"));
    FillMenuImages();

    // A separator has the caption "-", image -1 and no handler.
    auto item = [this](TPopupMenu* Menu, const char* Name, const char* Caption, int Image,
                       void (TMainForm::*Handler)(TObject*)) {
        auto* m = new TMenuItem(this);
        m->SetName(QString::fromLatin1(Name));
        m->SetCaption(QString::fromUtf8(Caption));
        m->SetImageIndex(Image);
        if (Handler) m->OnClick = TNotifyEvent(this, Handler);
        Menu->Items()->Add(m);
        return m;
    };
    // The read and write menus, popped up by their buttons rather than by a right click.
    const auto popup = [&](const char* Name) {
        auto* m = new TPopupMenu(this);
        m->SetName(QString::fromLatin1(Name));
        m->SetAutoPopup(false);
        m->SetImages(MainImageList);
        return m;
    };
    ReadPopupMenu = popup("ReadPopupMenu");
    BlockReadN = item(ReadPopupMenu, "BlockReadN", "Блок", 0, &TMainForm::BlockReadNClick);
    DevReadN = item(ReadPopupMenu, "DevReadN", "Устройство", 5, &TMainForm::DevReadNClick);
    N2 = item(ReadPopupMenu, "N2", "-", -1, nullptr);
    FileReadN = item(ReadPopupMenu, "FileReadN", "Файл", 2, &TMainForm::FileReadNClick);
    WritePopupMenu = popup("WritePopupMenu");
    BlockWriteN = item(WritePopupMenu, "BlockWriteN", "Блок", 1, &TMainForm::BlockWriteNClick);
    DevWriteN = item(WritePopupMenu, "DevWriteN", "Устройство", 5, &TMainForm::DevWriteNClick);
    N1 = item(WritePopupMenu, "N1", "-", -1, nullptr);
    FileWriteN = item(WritePopupMenu, "FileWriteN", "Файл", 3, &TMainForm::FileWriteNClick);

    MainSaveDialog = new TSaveDialog(this);
    MainSaveDialog->SetName(QStringLiteral("MainSaveDialog"));
    // Options are added to the dialog's defaults rather than replacing them.
    MainSaveDialog->SetOptions(MainSaveDialog->Options() + TOpenOptions{ofOverwritePrompt});
    MainOpenDialog = new TOpenDialog(this);
    MainOpenDialog->SetName(QStringLiteral("MainOpenDialog"));
    MainOpenDialog->SetOptions(MainOpenDialog->Options() + TOpenOptions{ofPathMustExist, ofFileMustExist});
    EthOpenDialog = new TOpenDialog(this);
    EthOpenDialog->SetName(QStringLiteral("EthOpenDialog"));
    EthOpenDialog->SetOptions(EthOpenDialog->Options() + TOpenOptions{ofFileMustExist});
}

void TMainForm::FillRs485FunctionBoxes() {
    // Each box is cleared first, so a repeated call does not double the list, and each ends with
    // item 0 selected.
    for (TComboBox* box : RS485VirtFuncInComboBox) {
        box->Items()->Clear();
        for (const String& name : RS485VirtInFunc)
            box->Items()->Add(name);
        box->SetItemIndex(0);
    }
    for (TComboBox* box : RS485VirtFuncOutComboBox) {
        box->Items()->Clear();
        for (const String& name : RS485VirtOutFunc)
            box->Items()->Add(name);
        box->SetItemIndex(0);
    }
}

void TMainForm::EmptyEventsTable() {
    TMemTableEh* table = ControlEventsMemTableEh;
    // The table is opened before it is emptied. Each Delete leaves the cursor on the following
    // record, so the loop ends at Eof.
    table->Open();
    table->DisableControls();
    table->First();
    while (!table->Eof())
        table->Delete();
    table->EnableControls();
    ControlEventsMemTableEhCheckUpDownDel(table);
}

// Panel 0 is the 150-pixel panel and panel 1 the 50-pixel one, both added in CreateLayout.
String TMainForm::StatusText(int Panel) const {
    return MainStatusBar->Panels()->Items(Panel)->Text();
}

void TMainForm::SetStatusText(int Panel, const String& Text) {
    MainStatusBar->Panels()->Items(Panel)->SetText(Text);
}

int TMainForm::RunModal(TCustomForm* Form) {
    // When ShowModalFn is set it runs in place of the form's own modal loop. RunFileDialog uses
    // ExecuteDialogFn the same way.
    return ShowModalFn ? ShowModalFn(Form) : Form->ShowModal();
}

bool TMainForm::RunFileDialog(TOpenDialog* Dialog) {
    return ExecuteDialogFn ? ExecuteDialogFn(Dialog) : Dialog->Execute();
}

void TMainForm::CloseButtonClick(TObject*) {
    Close();
}

TPoint TMainForm::MenuPoint(TControl* Button) {
    // The buttons lie in ConfigGroupBox, so their position is converted from its client area. The
    // point is one pixel in from the button's left edge, at its bottom.
    return ConfigGroupBox->ClientToScreen(TPoint(Button->Left() + 1, Button->Top() + Button->Height()));
}

void TMainForm::DevReadBitBtnClick(TObject*) {
    const TPoint p = MenuPoint(DevReadBitBtn);
    // AutoPopup is off for these menus, so they appear only through these clicks.
    ReadPopupMenu->Popup(p.X, p.Y);
}

void TMainForm::DevWriteBitBtnClick(TObject*) {
    const TPoint p = MenuPoint(DevWriteBitBtn);
    WritePopupMenu->Popup(p.X, p.Y);
}
