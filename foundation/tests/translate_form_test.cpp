/*
 * Checks how the entries of a language file replace the texts of a form and its components, and
 * how Windows file filters become Qt ones. Each fixture test builds named components under one
 * bare widget, writes a language file if it needs one, calls TranslateForm and compares the texts
 * afterwards. The file has to be written before that call, because TranslateForm opens and reads
 * it each time.
 */
#include "foundation/app_paths.h"
#include "foundation/controls/radio_group.h"
#include "foundation/file_dialog_options.h"
#include "foundation/translate_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vector>

namespace ferlio {
namespace {

// The object name is the key under which TranslateForm looks a component up. The parent owns the
// new object; with a null parent the caller must hand it to an owner.
template <typename T> T *named(QWidget *parent, const char *name)
{
    auto *object = new T(parent);
    object->setObjectName(name);
    return object;
}

class TranslateFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(dir_.path().toStdString() + "/");
        // Has to agree with the eng.ini that writeLanguage creates. The Language folder is made
        // here as well, since opening a QFile for writing creates no folders.
        SetCurLanguage("eng");
        QDir(dir_.path()).mkpath("Language");
        // Serves twice: as the section to read, [frmTest], and as the key of the window title
        // inside it.
        form_.setObjectName("frmTest");
        form_.setWindowTitle("Test");
    }
    // A failed assertion leaves only this helper, not the calling test. The file is closed when
    // the function returns, so TranslateForm sees all the bytes.
    void writeLanguage(const QByteArray &bytes)
    {
        QFile file(dir_.path() + "/Language/eng.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir_;
    QWidget form_;
};

// A value of "Never" in the language file marks an entry that must not reach the screen.
TEST_F(TranslateFormTest, TranslatesEveryKindByComponentName)
{
    auto *label = named<QLabel>(&form_, "lblName");
    label->setText("Name");
    // Has an entry in the file but no text of its own, so it must stay empty. chkKept is the
    // reverse case: it has a text but an empty entry, and keeps the text.
    auto *emptyLabel = named<QLabel>(&form_, "lblEmpty");
    auto *button = named<QPushButton>(&form_, "btnStart");
    button->setText("Start");
    auto *kept = named<QCheckBox>(&form_, "chkKept");
    kept->setText("Kept");
    auto *action = new QAction("Exit", &form_);
    action->setObjectName("nExit");
    action->setStatusTip("Leave");
    // Only nPlay.Hint is in the file. The action has no status tip to replace, so the hint is
    // dropped.
    auto *noHint = new QAction("Play", &form_);
    noHint->setObjectName("nPlay");
    // The entry "&Buscar..." contains no tab, so the part from the tab on is carried over, giving
    // "&Buscar...\tCtrl+F".
    auto *withKey = new QAction("&Find...\tCtrl+F", &form_);
    withKey->setObjectName("nFind");
    auto *combo = named<QComboBox>(&form_, "cbKind");
    // Item keys count from 0: cbKind.Item1 changes "b" alone, and items without an entry keep
    // their text.
    combo->addItems({"a", "b", "c"});
    auto *list = named<QListWidget>(&form_, "lbItems");
    list->addItems({"x", "y"});
    auto *group = named<TRadioGroup>(&form_, "rgMode");
    group->setTitle("Mode");
    group->setItems({"One", "Two"});
    auto *view = named<QTreeWidget>(&form_, "lvList");
    view->setHeaderLabels({"Col A", "Col B"});
    // lvList.Item0 replaces column 0 of the first row only, so "sub" stays.
    new QTreeWidgetItem(view, QStringList {"row0", "sub"});
    auto *tabs = named<QTabWidget>(&form_, "pcPages");
    // Created without a parent because addTab moves it into the tab widget's inner stack. The
    // tab's caption is then found by the page's name, not by that of pcPages.
    auto *page = named<QWidget>(nullptr, "tsFirst");
    tabs->addTab(page, "First");
    auto *edit = named<QLineEdit>(&form_, "edtUrl");
    edit->setText("http://");
    // A child of the form, though it lives on the stack. It is destroyed before the fixture's
    // form_ and leaves the parent's child list, so the form does not delete it again.
    FileDialogOptions dialog("dlgOpen", &form_);
    dialog.title = "Open";
    dialog.filter = "Text Files|*.txt";
    FileDialogOptions untitled("dlgSave", &form_);

    writeLanguage("[Font]\nFontName=DejaVu Serif\nFontSize=13\n"
                  "[frmTest]\nfrmTest=Prueba\nlblName=Nombre\nlblEmpty=Never\nbtnStart=Iniciar\nchkKept=\n"
                  "nExit=Salir\nnExit.Hint=Salir del programa\nnPlay.Hint=Never\nnFind=&Buscar...\n"
                  "cbKind.Item1=be\nlbItems.Item0=equis\nrgMode=Modo\nrgMode.Item1=Dos\n"
                  "lvList.Col1=Columna B\nlvList.Item0=fila0\ntsFirst=Primera\nedtUrl=https://\n"
                  "dlgOpen=Abrir\ndlgOpen.Filter=Texto|*.txt\ndlgSave=Never\n");
    ASSERT_TRUE(TranslateForm(&form_));

    EXPECT_EQ(form_.windowTitle(), "Prueba");
    EXPECT_EQ(form_.font().family(), "DejaVu Serif");
    EXPECT_EQ(form_.font().pointSize(), 13);
    EXPECT_EQ(label->text(), "Nombre");
    EXPECT_EQ(emptyLabel->text(), "");
    EXPECT_EQ(button->text(), "Iniciar");
    EXPECT_EQ(kept->text(), "Kept");
    EXPECT_EQ(action->text(), "Salir");
    EXPECT_EQ(action->statusTip(), "Salir del programa");
    EXPECT_EQ(noHint->statusTip(), "");
    EXPECT_EQ(withKey->text(), "&Buscar...\tCtrl+F");
    EXPECT_EQ(combo->itemText(0), "a");
    EXPECT_EQ(combo->itemText(1), "be");
    EXPECT_EQ(combo->itemText(2), "c");
    EXPECT_EQ(list->item(0)->text(), "equis");
    EXPECT_EQ(group->title(), "Modo");
    EXPECT_EQ(group->items(), QStringList({"One", "Dos"}));
    EXPECT_EQ(view->headerItem()->text(0), "Col A");
    EXPECT_EQ(view->headerItem()->text(1), "Columna B");
    EXPECT_EQ(view->topLevelItem(0)->text(0), "fila0");
    EXPECT_EQ(view->topLevelItem(0)->text(1), "sub");
    EXPECT_EQ(tabs->tabText(0), "Primera");
    EXPECT_EQ(edit->text(), "https://");
    EXPECT_EQ(dialog.title, "Abrir");
    // The entry replaced the stored Windows form, "Texto|*.txt"; qtFilter() converts it when
    // asked.
    EXPECT_EQ(dialog.qtFilter(), "Texto (*.txt)");
    EXPECT_EQ(untitled.title, "");
}

// Without a writeLanguage call eng.ini does not exist. That counts as a file without entries, not
// as a failure: lookups come back empty and the texts stay.
TEST_F(TranslateFormTest, MissingFileKeepsTextsAndNoWindowFails)
{
    auto *label = named<QLabel>(&form_, "lblName");
    label->setText("Name");
    EXPECT_TRUE(TranslateForm(&form_));
    EXPECT_EQ(label->text(), "Name");
    EXPECT_EQ(form_.windowTitle(), "Test");
    EXPECT_FALSE(TranslateForm(nullptr));
}

TEST_F(TranslateFormTest, OtherWindowsKeepTheirTextsAndMenusAreTranslated)
{
    auto *label = named<QLabel>(&form_, "lblName");
    label->setText("Name");
    // A dialog the form owns: its own section, not the form's.
    auto *dialog = named<QDialog>(&form_, "frmChild");
    // Shares its name with the form's label, so it would turn into "Nombre" if the search went
    // down into the dialog.
    auto *childLabel = named<QLabel>(dialog, "lblName");
    childLabel->setText("Child name");
    auto *menu = named<QMenu>(&form_, "pmMain");
    auto *item = menu->addAction("Exit");
    item->setObjectName("nExit");
    QMenu *sub = menu->addMenu("&Tools");
    sub->setObjectName("nTools");
    // The hint of a submenu is kept on its menu action, which is where the translator reads and
    // replaces it.
    sub->menuAction()->setStatusTip("Tools of the program");
    auto *popup = named<QMenu>(&form_, "pmTree");
    writeLanguage("[Font]\nFontName=\nFontSize=0\n[frmTest]\nlblName=Nombre\nnExit=Salir\n"
                  "nTools=&Herramientas\nnTools.Hint=Herramientas del programa\npmTree=Never\n");
    ASSERT_TRUE(TranslateForm(&form_));
    EXPECT_EQ(label->text(), "Nombre");
    EXPECT_EQ(childLabel->text(), "Child name");
    EXPECT_EQ(item->text(), "Salir");
    EXPECT_EQ(sub->title(), "&Herramientas");
    EXPECT_EQ(sub->menuAction()->statusTip(), "Herramientas del programa");
    EXPECT_EQ(popup->title(), "");
    // An empty font name or a bad size gives the hint font's.
    EXPECT_EQ(form_.font().family(), QToolTip::font().family());
    // No exact size is expected: the hint font's point size is used only when positive, otherwise
    // the form keeps its own.
    EXPECT_GT(form_.font().pointSize(), 0);
}

TEST_F(TranslateFormTest, NamesMatchAsTheLanguageFileReadsThem)
{
    // The name is also the label's first text, so an expected value equal to the name means "not
    // translated". That text must not be empty, or the translator would skip the label.
    struct Case {
        const char *name;
        const char *expected;
    };
    // The form's section is the first [frmTest]; a repeated one and other forms' sections are not read.
    const Case cases[] = {
        {"lblUpper", "Matched without regard to letter case"},
        {"lblBlanks", "Blanks around the name and value ignored"},
        {"lblQuoted", " Quotes kept the blanks "},
        {"lblTwice", "The first wins"},
        {"lblSecondSection", "lblSecondSection"},
        {"lblOtherForm", "lblOtherForm"},
    };
    std::vector<QLabel *> labels;
    for (const Case &c : cases) {
        labels.push_back(named<QLabel>(&form_, c.name));
        labels.back()->setText(c.name);
    }
    writeLanguage("[ FRMTEST ]\nLBLUPPER=Matched without regard to letter case\n"
                  "  lblBlanks  =  Blanks around the name and value ignored  \n"
                  "lblQuoted=\" Quotes kept the blanks \"\nlblTwice=The first wins\nLblTwice=Second\n"
                  "[frmOther]\nlblOtherForm=Never\n[frmTest]\nlblSecondSection=Never\n");
    ASSERT_TRUE(TranslateForm(&form_));
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(labels[i]->text(), cases[i].expected);
    }
}

TEST_F(TranslateFormTest, UnreadableLanguageFileFailsAndChangesNothing)
{
    auto *label = named<QLabel>(&form_, "lblName");
    label->setText("Name");
    QByteArray bytes("[frmTest]\nfrmTest=Prueba\nlblName=Nombre\n");
    // The zero bytes make the file unusable. The entries before them are well formed and match, so
    // a partly applied file would show up in the checks below.
    bytes.append(QByteArray(4096, '\0'));
    writeLanguage(bytes);
    EXPECT_FALSE(TranslateForm(&form_));
    EXPECT_EQ(label->text(), "Name");
    EXPECT_EQ(form_.windowTitle(), "Test");
}

TEST(QtFileFilter, ConvertsWindowsFilters)
{
    // A description that already ends with its pattern does not get it twice. Pairs are joined by
    // ";;", and patterns within a pair by a blank.
    EXPECT_EQ(QtFileFilter("Text Files (*.txt)|*.txt|All Files|*.*"), "Text Files (*.txt);;All Files (*.*)");
    EXPECT_EQ(QtFileFilter("Media|*.mp3;*.wav"), "Media (*.mp3 *.wav)");
    EXPECT_EQ(QtFileFilter(""), "");
}

} // namespace
} // namespace ferlio
