// The channel description and its program list.

#include "channels/playlist_tree_commands.h"

#include "foundation/lang_strings.h"
#include "foundation/open_url.h"
#include "foundation/shared_routines.h"
#include "platform/text/ascii_text.h"

namespace ferlio {

namespace {

} // namespace

std::string PlaylistTreeCommands::GetChannelInfoText(const TRadioTable &table)
{
    auto line = [](int number, const std::string &value) { return LangStrings(number) + "  " + value; };
    const std::string &format = table.VFormat;
    int formatText = format == "1" || format == "3" ? 78 : format == "2" || format == "4" ? 79 : 77;
    const std::string &validity = table.VValidity;
    int validityText = 86;
    if (validity.size() == 1 && validity[0] >= '1' && validity[0] <= '4')
        validityText = 82 + (validity[0] - '1');
    std::string text;
    text += line(65, table.VRadioName) + "\r\n";
    text += line(66, table.VGenre) + "\r\n";
    text += line(67, table.VLanguage) + "\r\n";
    text += line(68, table.VCountry + " " + table.VState + " " + table.VCity) + "\r\n";
    text += line(69, LangStrings(formatText)) + "\r\n";
    text += line(70, table.VSpeed) + "\r\n";
    text += line(71, LangStrings(validityText)) + "\r\n";
    if (!table.Encry())
        text +=
            line(72, std::string(platform::trim(table.VStreamURL.substr(0, table.VStreamURL.find("||"))))) +
            "\r\n";
    text += line(73, table.VHomepage) + "\r\n";
    text += line(74, table.VSchedule) + "\r\n";
    text += line(75, table.VProxy) + "\r\n";
    text += line(76, table.VFrequency);
    return text;
}

std::string PlaylistTreeCommands::GetChannelScheduleUrl(const ChannelNode *node)
{
    if (!IsChannelNode(node))
        return {};
    SelectTableForId(radioTable_, node->value);
    std::string url;
    if (radioTable_.Open() && radioTable_.LoadByID(node->value))
        url = radioTable_.VSchedule.empty() ? radioTable_.VHomepage : radioTable_.VSchedule;
    radioTable_.Close();
    return url;
}

void PlaylistTreeCommands::OpenProgramList()
{
    std::string url = GetChannelScheduleUrl(View().Selected());
    if (!url.empty())
        OpenWebLocation(FixHttpURL(url));
}

} // namespace ferlio
