// The campaigns list read through `ads_call` (GET of the campaigns path):
// only the fields the sign-out warning needs, each checked.
import { fail, isRecord } from "./read";

export type CampaignBrief = { id: string; state: string };

export function readCampaignList(v: unknown): CampaignBrief[] {
  const code = "ads_campaigns_contract_invalid";
  if (!isRecord(v) || !Array.isArray(v.campaigns)) fail(code);
  return v.campaigns.map((c) => {
    if (!isRecord(c) || typeof c.id !== "string" || c.id === "" || typeof c.state !== "string") fail(code);
    return { id: c.id, state: c.state };
  });
}
