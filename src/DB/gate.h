#pragma once

// Above this many live records a drawing may be too large to save.
constexpr long DBmax_live_records = 0x1000000;

// 1 when command `command_id` may run; otherwise shows why (3000 or 54).
int DBcommand_allowed(int command_id);
