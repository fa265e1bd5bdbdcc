/*
 * Renumbers the registers of a program so that values whose lifetimes do not overlap share
 * storage, which lowers registerCount. It first records where each register is first and last
 * mentioned, gives preset registers storage of their own, and then scans the others in order of
 * first mention, taking storage from values that have ended. At the end the instructions, presets
 * and output are rewritten through the same table. Register numbers must be below registerCount on
 * entry, as they index the tables directly.
 */
#include "platform/coreimage/kernel/KernelRegisterAllocator.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <vector>

namespace ci {

void KernelRegisterAllocator::compact(KernelProgram& program)
{
    using Reg = KernelProgram::Reg;
    const std::size_t count = program.registerCount;
    const int never = std::numeric_limits<int>::max();
    // The program is straight-line apart from forward skips over blocks whose registers are not
    // read after the block, so the span from first to last mention is a safe lifetime.
    std::vector<int> first(count, never);
    std::vector<int> last(count, -1);
    const auto mention = [&](Reg reg, int at) {
        first[reg] = std::min(first[reg], at);
        last[reg] = std::max(last[reg], at);
    };
    for (std::size_t i = 0; i < program.code.size(); ++i) {
        const KernelProgram::Instruction& instruction = program.code[i];
        const int at = static_cast<int>(i);
        for (int k = 0; k < KernelProgram::sourceCount(instruction.op); ++k)
            mention(instruction.src[k], at);
        for (int k = 0; k < KernelProgram::destinationCount(instruction.op); ++k)
            mention(instruction.dst[k], at);
    }
    // Outputs count as read one step after the last instruction, so nothing can take over their
    // storage.
    for (Reg reg : program.output)
        mention(reg, static_cast<int>(program.code.size()));

    std::vector<bool> preset(count, false);
    for (const KernelProgram::Preset& entry : program.presets)
        preset[entry.reg] = true;

    // Presets are filled before the first instruction and may be read at any later point, so they
    // get the lowest numbers and their storage is not reused.
    std::vector<Reg> renamed(count, 0);
    Reg next = 0;
    for (std::size_t reg = 0; reg < count; ++reg) {
        if (preset[reg])
            renamed[reg] = next++;
    }
    std::vector<std::size_t> computed;
    for (std::size_t reg = 0; reg < count; ++reg) {
        if (!preset[reg] && last[reg] >= 0)
            computed.push_back(reg);
    }
    // The scan below needs this order: once storage has been released for one register, it is also
    // free for those that start later.
    std::sort(computed.begin(), computed.end(), [&](std::size_t x, std::size_t y) { return first[x] < first[y]; });

    using Live = std::pair<int, Reg>; // last mention, storage
    std::priority_queue<Live, std::vector<Live>, std::greater<Live>> live;
    std::vector<Reg> free;
    for (std::size_t reg : computed) {
        // Storage is reused only after its last reader's instruction, never within one.
        while (!live.empty() && live.top().first < first[reg]) {
            free.push_back(live.top().second);
            live.pop();
        }
        Reg storage;
        if (!free.empty()) {
            storage = free.back();
            free.pop_back();
        } else {
            storage = next++;
        }
        renamed[reg] = storage;
        live.emplace(last[reg], storage);
    }

    for (KernelProgram::Instruction& instruction : program.code) {
        for (int k = 0; k < KernelProgram::sourceCount(instruction.op); ++k)
            instruction.src[k] = renamed[instruction.src[k]];
        for (int k = 0; k < KernelProgram::destinationCount(instruction.op); ++k)
            instruction.dst[k] = renamed[instruction.dst[k]];
    }
    for (KernelProgram::Preset& entry : program.presets)
        entry.reg = renamed[entry.reg];
    for (Reg& reg : program.output)
        reg = renamed[reg];
    program.registerCount = next;
}

} // namespace ci
