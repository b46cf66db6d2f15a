// Replies as the tester prints them, shared by the parser tests and the benchmarks.
#pragma once

#include <string>

namespace xdsl::test {

// A showtime statistics reply: echoed command, a status block, then one line per label with
// tab-separated downstream and upstream columns, ending with the prompt. The status and channel
// texts can be changed for other line states and paths.
inline std::string ShowtimeReply(const std::string& status = "Showtime", const std::string& channel = "Fast") {
    return "adsl info --stats\r\n"
           "Line statistics\r\n"
           "Status: " +
           status +
           "\r\n"
           "Retrain Reason:\t0\r\n"
           "Channel: Fast, upstream 800, downstream 8000\r\n"
           "\r\n"
           "Mode:\t\t\tG.992.5 Annex A\r\n"
           "Channel:\t\t" +
           channel +
           "\r\n"
           "Trellis:\t\tU:ON /D:ON\r\n"
           "\t\t\tDown\t\tUp\r\n"
           "SNR (dB):\t9.8\t\t10.1\r\n"
           "Attn(dB):\t32.5\t\t18.0\r\n"
           "Pwr(dBm):\t12.1\t\t19.8\r\n"
           "Max(Kbps):\t8640\t\t1024\r\n"
           "Rate (Kbps):\t8000\t\t800\r\n"
           "\r\n"
           "G.dmt framing\r\n"
           "K:\t\t251(240)\t25\r\n"
           "R:\t\t16\t\t16\r\n"
           "S:\t\t1\t\t8\r\n"
           "D:\t\t64\t\t4\r\n"
           "\r\n"
           "Counters\r\n"
           "SF:\t\t1849302\t\t301283\r\n"
           "SFErr:\t\t0\t\t0\r\n"
           "RS:\t\t12003388\t\t203398\r\n"
           "RSCorr:\t\t17\t\t0\r\n"
           "RSUnCorr:\t0\t\t0\r\n"
           "\r\n"
           "HEC:\t\t12\t\t3\r\n"
           "OCD:\t\t1\t\t0\r\n"
           "LCD:\t\t0\t\t2\r\n"
           "Total Cells:\t1849302\t\t301283\r\n"
           "Data Cells:\t20332\t\t9912\r\n"
           "Bit Errors:\t0\t\t0\r\n"
           "\r\n"
           "ES:\t\t0\t\t0\r\n"
           "SES:\t\t0\t\t0\r\n"
           "UAS:\t\t31\t\t31\r\n"
           "AS:\t\t86213\r\n"
           "\r\n"
           "INP:\t\t0.50\t\t1.00\r\n"
           "PER:\t\t15.94\t\t15.88\r\n"
           "delay:\t\t4\t\t8\r\n"
           "OR:\t\t32.11\t\t8.03\r\n"
           "\r\n"
           ">";
}

// A bit-allocation reply of 512 tones carrying (tone * 7) % 16 bits.
inline std::string BitsReply() {
    std::string reply = "adsl info --Bits\r\nTone\tBit Allocation\r\n";
    for (int tone = 0; tone < 512; ++tone) {
        reply += std::to_string(tone) + "\t\t" + std::to_string((tone * 7) % 16) + "\r\n";
    }
    return reply + ">";
}

}  // namespace xdsl::test
