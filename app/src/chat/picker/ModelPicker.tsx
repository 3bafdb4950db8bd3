// The model pill and its picker: tabs by where the model runs, search,
// recent rows, families folded to their newest version, and the effort of
// the chosen row. Picking hands the row to the screen, which sets it.
import { Fragment, useImperativeHandle, useMemo, useState, type Ref } from "react";
import { TEXT } from "../../text/text";
import { tokenLabel } from "../composer/limits";
import { Popover } from "./Popover";
import { allRows, effortLabel, foldFamilies, KEY_VENDORS, readRecent, rowId, searchRows, tabOf, visibleTabs, type PickerRow, type PickerTab, type PickerWorld, type Selection } from "./models";

const P = TEXT.director.picker;

export type PickerActions = {
  onOpen: () => void;
  onPick: (row: PickerRow, effort: string | null) => void;
  // Screens this picker leads to; a row or button is shown only with its action.
  onSignIn?: (row: PickerRow) => void;
  onManage?: () => void;
  onLocalModels?: () => void;
};

export function pillText(s: Selection): string {
  const name = s.row.currently ?? s.row.label;
  return s.row.effortOptions.length ? `${name} · ${effortLabel(s.effort)}` : name;
}

export type PickerHandle = { open: () => void };

export function ModelPicker({ world, selection, hasChat, actions, ref }: { world: PickerWorld | null; selection: Selection; hasChat: boolean; actions: PickerActions; ref?: Ref<PickerHandle> }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [tab, setTab] = useState<PickerTab>(tabOf(selection.row.source));
  const [showEarlier, setShowEarlier] = useState(false);
  const rows = useMemo(() => (world ? allRows(world).filter((r) => !r.signIn || actions.onSignIn) : []), [world, actions.onSignIn]);
  const tabs = world ? visibleTabs(world, rows) : (["hosted", "claude", "chatgpt"] as PickerTab[]);
  const matches = searchRows(rows, query);
  const inTab = matches.filter((r) => tabOf(r.source) === tab);
  const folded = query.trim() ? { shown: inTab, earlier: [] } : foldFamilies(inTab);
  const other = inTab.length === 0 && query.trim() ? tabs.filter((t) => t !== tab).map((t) => ({ t, n: matches.filter((r) => tabOf(r.source) === t).length })).find((x) => x.n > 0) : undefined;
  const recent = query.trim()
    ? []
    : readRecent()
        .map((e) => rows.find((r) => rowId(r) === e.key))
        .filter((r): r is PickerRow => r !== undefined);

  const pick = (r: PickerRow) => {
    if (r.signIn) {
      actions.onSignIn?.(r);
      setOpen(false);
      return;
    }
    actions.onPick(r, r.effortOptions.includes(selection.effort ?? "") ? selection.effort : r.defaultEffort);
    setOpen(false);
  };
  const chosen = rowId(selection.row);
  const openPicker = () => {
    setTab(tabOf(selection.row.source));
    setQuery("");
    setShowEarlier(false);
    setOpen(true);
    actions.onOpen();
  };
  // "/model" opens it from the composer.
  useImperativeHandle(ref, () => ({ open: openPicker }));

  const rowButton = (r: PickerRow) => (
    <li key={rowId(r)}>
      <button type="button" className="zb-picker-row" aria-pressed={rowId(r) === chosen} onClick={() => pick(r)}>
        <span className="zb-picker-label">{r.label}</span>
        {r.vendorLabel && tabOf(r.source) === "keys" && <span className="zb-badge">{r.vendorLabel}</span>}
        {r.detail && <span className="zb-muted zb-picker-detail">{r.detail}</span>}
        {r.contextWindow !== null && <span className="zb-muted zb-picker-detail">{P.contextWindow(tokenLabel(r.contextWindow))}</span>}
      </button>
    </li>
  );

  const empty = () => {
    if (tab === "claude") return world?.claude === null ? P.claudeUnavailable : P.claudeChecking;
    if (tab === "chatgpt") return world?.chatgpt === null || world?.chatgpt?.connected === false ? P.chatgptNone : P.chatgptChecking;
    if (tab === "local") return P.localNone;
    if (tab === "keys") return P.keysNone;
    return P.noMatch;
  };

  return (
    <Popover
      open={open}
      onOpen={openPicker}
      onClose={() => setOpen(false)}
      pill={pillText(selection)}
      pillLabel={`${P.menu}: ${pillText(selection)}`}
      panelLabel={P.menu}
      className="zb-model-pill"
    >
      {!hasChat ? (
        <p className="zb-muted">{P.noChat}</p>
      ) : (
        <>
          <div className="zb-row zb-picker-tabs" role="tablist" aria-label={P.where}>
            {tabs.map((t) => (
              <button key={t} type="button" role="tab" aria-selected={t === tab} className="zb-button zb-small" title={P.tabs[t]} onClick={() => setTab(t)}>
                {P.tabsShort[t]}
              </button>
            ))}
          </div>
          <input className="zb-input" type="search" aria-label={P.search} placeholder={P.search} value={query} onChange={(e) => setQuery(e.target.value)} />
          <div className="zb-picker-list" role="tabpanel" aria-label={P.tabs[tab]}>
            {recent.length > 0 && (
              <>
                <p className="zb-muted zb-picker-head">{P.recent}</p>
                <ul className="zb-picker-rows" aria-label={P.recent}>{recent.map(rowButton)}</ul>
              </>
            )}
            {world === null ? (
              <p className="zb-muted">{tab === "claude" ? P.claudeChecking : tab === "chatgpt" ? P.chatgptChecking : P.noMatch}</p>
            ) : folded.shown.length && tab === "keys" ? (
              // Key rows stand under their vendor's name.
              KEY_VENDORS.map((v) => {
                const own = folded.shown.filter((r) => r.source === v);
                return own.length ? (
                  <Fragment key={v}>
                    <p className="zb-muted zb-picker-head">{P.vendors[v]}</p>
                    <ul className="zb-picker-rows" aria-label={P.vendors[v]}>{own.map(rowButton)}</ul>
                  </Fragment>
                ) : null;
              })
            ) : folded.shown.length ? (
              <ul className="zb-picker-rows" aria-label={P.tabs[tab]}>{folded.shown.map(rowButton)}</ul>
            ) : other ? (
              <button type="button" className="zb-link" onClick={() => setTab(other.t)}>
                {P.otherTab(P.tabs[other.t], other.n)}
              </button>
            ) : (
              <p className="zb-muted">{query.trim() ? P.noMatch : empty()}</p>
            )}
            {folded.earlier.length > 0 && (
              <>
                <button type="button" className="zb-link" aria-expanded={showEarlier} onClick={() => setShowEarlier((v) => !v)}>
                  {P.earlier(folded.earlier.length)}
                </button>
                {showEarlier && <ul className="zb-picker-rows" aria-label={P.earlier(folded.earlier.length)}>{folded.earlier.map(rowButton)}</ul>}
              </>
            )}
            {tab === "local" && folded.shown.length === 0 && actions.onLocalModels && (
              <button type="button" className="zb-button zb-small" onClick={actions.onLocalModels}>
                {P.downloadModel}
              </button>
            )}
          </div>
          {selection.row.effortOptions.length > 0 && (
            <div className="zb-row" role="radiogroup" aria-label={P.effortMenu}>
              {[null, ...selection.row.effortOptions].map((e) => (
                <button key={e ?? ""} type="button" role="radio" aria-checked={selection.effort === e} className="zb-button zb-small" onClick={() => actions.onPick(selection.row, e)}>
                  {effortLabel(e)}
                </button>
              ))}
            </div>
          )}
          {(actions.onManage || actions.onLocalModels) && (
            <div className="zb-row">
              {actions.onManage && (
                <button type="button" className="zb-button zb-small" title={P.manageDetail} onClick={actions.onManage}>
                  {P.manage}
                </button>
              )}
              {actions.onLocalModels && (
                <button type="button" className="zb-button zb-small" title={P.localModelsDetail} onClick={actions.onLocalModels}>
                  {P.localModels}
                </button>
              )}
            </div>
          )}
        </>
      )}
    </Popover>
  );
}
