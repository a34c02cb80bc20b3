#include "channels/tree_generator.h"

#include "channels/radio_table.h"
#include "channels/tree_walk_watch.h"
#include "foundation/app_paths.h"
#include "foundation/controls/named_widgets.h"
#include "foundation/lang_strings.h"
#include "foundation/message_boxes.h"
#include "foundation/translate_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <vector>

namespace ferlio {

namespace {

using form::label;

// The description texts of Format and Validity.
std::string formatText(const std::string &format)
{
    return LangStrings(format == "1" || format == "3" ? 78 : format == "2" || format == "4" ? 79 : 77);
}

std::string validityText(const std::string &validity)
{
    if (validity.size() == 1 && validity[0] >= '1' && validity[0] <= '4')
        return LangStrings(82 + (validity[0] - '1'));
    return LangStrings(86);
}

} // namespace

TfrmTreeGenerator::TfrmTreeGenerator(ChannelTree &tree, QWidget *parent)
    : QWidget(parent, Qt::Window), tree_(tree)
{
    setObjectName("frmTreeGenerator");
    setWindowTitle("Tree Generator");
    auto *form = new QFormLayout(this);
    edtGroup = new QLineEdit(this);
    edtGroup->setObjectName("edtGroup");
    form->addRow(label(this, "lblGroup", "Goup Name"), edtGroup);
    const QStringList items {"None", "Genre",  "Language", "Country/Region", "State/Province",
                             "City", "Format", "Speed",    "Validity"};
    for (int i = 0; i < 5; ++i) {
        cbbLevel[i] = new QComboBox(this);
        cbbLevel[i]->setObjectName(QString("cbbLevel%1").arg(i + 1));
        cbbLevel[i]->addItems(items);
        std::string name = "lblLevel" + std::to_string(i + 1);
        std::string text = "Level " + std::to_string(i + 1);
        auto *caption = new QLabel(QString::fromStdString(text), this);
        caption->setObjectName(QString::fromStdString(name));
        form->addRow(caption, cbbLevel[i]);
    }
    cbbTable = new QComboBox(this);
    cbbTable->setObjectName("cbbTable");
    cbbTable->addItems({"All", "System Data", "User Data"});
    cbbTable->setCurrentIndex(1);
    form->addRow(label(this, "lblTable", "Data Table"), cbbTable);
    pbProBar = new QProgressBar(this);
    pbProBar->setObjectName("pbProBar");
    form->addRow(pbProBar);
    btnStart = new QPushButton("Go", this);
    btnStart->setObjectName("btnStart");
    form->addRow(btnStart);
    connect(btnStart, &QPushButton::clicked, this, &TfrmTreeGenerator::Go);
    askAbort = [this](const std::string &text) { return AskYesNo(text, this); };
    showMessage = [this](const std::string &text) { ShowInfo(text, this); };
    connect(&tree_.Model(), &ChannelTreeModel::NodeRemoving, this, [this](ChannelNode *node) {
        if (root_ && root_->isInside(node))
            root_ = nullptr;
    });
    connect(&tree_.Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { root_ = nullptr; });
    TranslateForm(this);
}

std::string TfrmTreeGenerator::ClassifyValue(const TRadioTable &table, int item)
{
    switch (item) {
    case 1:
        return table.VGenre;
    case 2:
        return table.VLanguage;
    case 3:
        return table.VCountry;
    case 4:
        return table.VState;
    case 5:
        return table.VCity;
    case 6:
        return formatText(table.VFormat);
    case 7:
        return table.VSpeed;
    case 8:
        return validityText(table.VValidity);
    default:
        return {};
    }
}

bool TfrmTreeGenerator::HoldsNode(const ChannelNode *node) const
{
    return isVisible() && root_ && node && root_->isInside(node);
}

void TfrmTreeGenerator::setInputsEnabled(bool enabled)
{
    cbbTable->setEnabled(enabled);
    for (QComboBox *level : cbbLevel)
        level->setEnabled(enabled);
}

ChannelNode *TfrmTreeGenerator::insertRoot()
{
    ChannelTreeModel &model = tree_.Model();
    ChannelNode *selected = tree_.View().Selected();
    ChannelNode *parent = selected ? selected->parent : model.root();
    auto node = std::make_unique<ChannelNode>();
    node->caption = edtGroup->text().toStdString();
    if (parent == model.root()) {
        node->imageIndex = tree_.NextTopImageIndex();
        SetNodeKeyText(node.get(), TreeKey::NewUserGroup, tree_.NewUserTreeFileName());
    } else {
        node->imageIndex = 1;
        node->value = -1;
    }
    node->selectedIndex = node->imageIndex;
    node->stateIndex = -1;
    // Without a selection the group goes last among the top-level groups.
    ChannelNode *root = model.Insert(parent, selected ? selected->row() : -1, std::move(node));
    tree_.View().Select(root);
    tree_.treeModified = true;
    return root;
}

void TfrmTreeGenerator::addChannel(ChannelNode *parent, const TRadioTable &table)
{
    auto node = std::make_unique<ChannelNode>();
    node->caption = table.VRadioName;
    node->imageIndex = node->selectedIndex = 0;
    node->stateIndex = -1;
    node->value = TreeNumberOr(table.VID, 0);
    tree_.Model().Insert(parent, -1, std::move(node));
}

void TfrmTreeGenerator::Go()
{
    cancel_ = false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    btnStart->setEnabled(false);
    setInputsEnabled(false);
    root_ = insertRoot();

    std::vector<int> levels;
    for (QComboBox *level : cbbLevel)
        if (level->currentIndex() > 0)
            levels.push_back(level->currentIndex());
    std::vector<std::pair<std::string, bool>> tables;
    const int choice = cbbTable->currentIndex();
    if (choice == 0 || choice == 1)
        tables.emplace_back(GetSysDataFile(), true);
    if (choice == 0 || choice == 2)
        tables.emplace_back(GetUserDataFile(), false);

    TreeWalkWatch watch(tree_.Model());
    watch.Watch(root_);
    for (const auto &[file, system] : tables) {
        if (cancel_)
            break;
        TRadioTable table;
        table.SetTableName(file);
        table.SetEncry(system);
        if (!table.Open())
            continue;
        const int count = table.RecordCount();
        pbProBar->setRange(0, std::max(count, 1));
        for (int no = 1; no <= count && !cancel_; ++no) {
            pbProBar->setValue(no);
            QCoreApplication::processEvents();
            if (watch.Broken())
                cancel_ = true; // the generated group went meanwhile
            if (cancel_)
                break;
            // A record that cannot be read is left out.
            if (!table.LoadByNo(no))
                continue;
            if (levels.empty()) {
                addChannel(root_, table);
                continue;
            }
            if (table.VRadioName.empty())
                continue;
            ChannelNode *parent = root_;
            for (int item : levels) {
                std::string value = ClassifyValue(table, item);
                if (value.empty())
                    value = LangStrings(86);
                ChannelNode *group = nullptr;
                for (const auto &child : parent->children)
                    if (child->value == -1 && child->caption == value) {
                        group = child.get();
                        break;
                    }
                if (!group) {
                    auto created = std::make_unique<ChannelNode>();
                    created->caption = value;
                    created->imageIndex = created->selectedIndex = 1;
                    created->stateIndex = -1;
                    created->value = -1;
                    group = tree_.Model().Insert(parent, -1, std::move(created));
                }
                parent = group;
            }
            addChannel(parent, table);
        }
        table.Close();
    }

    btnStart->setEnabled(true);
    if (!cancel_) {
        showMessage(LangStrings(62));
        pbProBar->reset();
        close();
    }
    setInputsEnabled(true);
    QGuiApplication::restoreOverrideCursor();
}

bool TfrmTreeGenerator::Running() const
{
    return !btnStart->isEnabled();
}

void TfrmTreeGenerator::closeEvent(QCloseEvent *event)
{
    if (!btnStart->isEnabled()) {
        if (!askAbort(LangStrings(87))) {
            event->ignore();
            return;
        }
        cancel_ = true;
    }
    event->accept();
}

} // namespace ferlio
