#include "channels/data_tool_commands.h"

#include "foundation/file_dialog_options.h"
#include "foundation/lang_strings.h"
#include "foundation/shared_routines.h"

#include <QFileDialog>

namespace ferlio {

namespace {

ChannelNode *topOf(ChannelNode *node)
{
    while (node && node->parent && !node->isTopLevel())
        node = node->parent;
    return node && node->isTopLevel() ? node : nullptr;
}

void showTool(TfrmData &tool, int captionText, const std::string &fileName)
{
    tool.setWindowTitle(QString::fromStdString(LangStrings(captionText) + " - " + fileName));
    tool.show();
}

} // namespace

std::string ChooseDataFileWithDialog(QWidget *owner, const FileDialogOptions &dialog,
                                     const std::string &proposed, bool save)
{
    QFileDialog box(owner, dialog.title, QString(), dialog.qtFilter());
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    box.setDefaultSuffix("txt");
    if (!proposed.empty())
        box.selectFile(QString::fromStdString(proposed));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    return box.selectedFiles().first().toStdString();
}

bool RunExportData(ChannelTree &tree, TfrmData &tool, ChannelNode *node, const ChooseDataFile &choose,
                   const ShowDataMessage &message)
{
    if (!node)
        return false;
    std::string fileName = choose(*tool.dlgSave, RemoveInvalidFileNameChars(node->caption) + ".txt");
    if (fileName.empty())
        return false;
    tree.EnsureGroupLoaded(topOf(node));
    showTool(tool, 58, fileName);
    if (!tool.ExportText(fileName, node))
        return false;
    message(LangStrings(62));
    tool.close();
    return true;
}

bool RunExportAllData(TfrmData &tool, const ChooseDataFile &choose, const ShowDataMessage &message)
{
    std::string fileName = choose(*tool.dlgSave, "data.txt");
    if (fileName.empty())
        return false;
    showTool(tool, 58, fileName);
    if (!tool.ExportAllRecords(fileName))
        return false;
    message(LangStrings(62));
    tool.close();
    return true;
}

bool RunImportData(ChannelTree &tree, TfrmData &tool, ChannelNode *node, const ChooseDataFile &choose,
                   const ShowDataMessage &message)
{
    if (!node)
        return false;
    std::string fileName = choose(*tool.dlgOpen, {});
    if (fileName.empty())
        return false;
    tool.SetTarget(node);
    tree.SaveTree();
    tree.LoadAllGroups();
    showTool(tool, 59, fileName);
    if (!tool.ImportText(fileName, tool.Target()))
        return false;
    tree.SaveTree();
    tree.SaveGroup(topOf(tool.Target()));
    message(LangStrings(62));
    return true;
}

} // namespace ferlio
