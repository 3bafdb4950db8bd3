// Answers around the game brief: the world kind the program recorded.
import { fail } from "./read";

export function readWorldKind(v: unknown): "2d" | "3d" {
  if (v !== "2d" && v !== "3d") fail("record_brief_world_kind_contract_invalid", "record_brief_world_kind");
  return v;
}
