// xdsltm-cli bits: the bit table as TONE=BITS lines, tones counted from 1, after each refresh;
// with --png also the chart as a picture, where the tool is built with Qt Gui.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifdef XDSLTM_CLI_PICTURES
#include "bits_picture.h"
#endif
#include "checked_output.h"
#include "exit_codes.h"
#include "link/link_manager.h"
#include "link_session.h"
#include "poll_options.h"
#include "subcommand.h"

namespace xdsl::cli {
namespace {

// One block: a line per tone, then an empty line.
bool PrintBits(const std::vector<uint16_t>& bits) {
    std::string block;
    for (size_t i = 0; i < bits.size(); ++i) {
        block.append(std::to_string(i + 1)).append("=").append(std::to_string(bits[i])).append("\n");
    }
    block += "\n";
    return Out().Write(block) && Out().Flush();
}

struct BitsOptions {
    PollOptions poll;
#ifdef XDSLTM_CLI_PICTURES
    PictureOptions picture;
#endif
};

}  // namespace

CSubcommand AddBitsCommand(CLI::App& cli) {
    auto options = std::make_shared<BitsOptions>();
    CLI::App* command =
        cli.add_subcommand("bits", "print the bit table as TONE=BITS lines (tones counted from 1) after each refresh");
    AddPollOptions(*command, options->poll);
#ifdef XDSLTM_CLI_PICTURES
    AddPictureOptions(*command, options->picture,
                      "after each refresh also write the chart as the view paints it, as a PNG picture that "
                      "replaces FILE whole");
#endif
    return {command, [options] {
                CLinkSession session;
#ifdef XDSLTM_CLI_PICTURES
                std::unique_ptr<CBitsPicture> picture;
                if (!options->picture.path.empty()) {
                    picture = std::make_unique<CBitsPicture>(options->picture);
                    if (!picture->CanWrite()) {
                        return kExitFailed;
                    }
                }
#endif
                int result = session.Connect(options->poll.port);
                if (result != kExitOk) {
                    return result;
                }
                return session.Poll("adsl info --Bits\r\n", options->poll.polls,
                                    std::chrono::seconds(options->poll.timeout), [&] {
                                        // One snapshot: the receive thread may refill the table meanwhile.
                                        const std::vector<uint16_t> bits = CLinkManager::Instance()->GetBits();
                                        bool ok = PrintBits(bits);
#ifdef XDSLTM_CLI_PICTURES
                                        ok = ok && (!picture || picture->Write(bits));
#endif
                                        return ok;
                                    });
            }};
}

}  // namespace xdsl::cli
