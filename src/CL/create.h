// The commands that draw geometry with the mouse: object lines in chains
// (401), the construction line through two points (306), and circles
// through three points, on a diameter or from the centre, as object circles
// (416, 417, 418) or construction circles (419, 420, 421), and object arcs
// through two ends and a point (422) or from the centre (423). They run on the
// step-command engine (CL/step.h); every click is placed by the snapping
// layer.
#pragma once

struct Drawing;
struct GraphicsStream;

enum : int {
  CLcmd_cline_two_points = 306,
  CLcmd_lines = 401,
  CLcmd_ocircle_3pt = 416,
  CLcmd_ocircle_diameter = 417,
  CLcmd_ocircle_centre = 418,
  CLcmd_ccircle_3pt = 419,
  CLcmd_ccircle_diameter = 420,
  CLcmd_ccircle_centre = 421,
  CLcmd_oarc_3pt = 422,
  CLcmd_oarc_centre = 423,
};

// Whether `id` is one of the commands above.
bool CLis_create_command(int id);
// Makes the command current and starts its step command: 0 (a mode), -1
// when the mode could not be entered.
int CLcreate_command(int id, Drawing* d, GraphicsStream* gs);
