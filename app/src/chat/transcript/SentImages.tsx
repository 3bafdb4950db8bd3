// The pictures a sent message carried, under its bubble: a thumbnail each,
// read from the chat's store; pressed, the picture shows at full size.
// A picture the store no longer has (or a failed read) shows its name.
import { createContext, useContext, useEffect, useState } from "react";
import { TEXT } from "../../text/text";
import type { AssetReferenceMeta, AttachmentMeta } from "../../ipc/contracts/snapshot";
import { UserFiles } from "./UserText";

export type MessageImageReader = (sha256: string, full: boolean) => Promise<string | null>;
export const MessageImageContext = createContext<MessageImageReader | null>(null);

const C = TEXT.director.composer;

// A sent message's files: pictures the chat's store can read as
// thumbnails, every other file and asset as a chip.
export function SentFiles({ attachments, assets }: { attachments: readonly AttachmentMeta[]; assets: readonly AssetReferenceMeta[] }) {
  const read = useContext(MessageImageContext);
  const pictures = read ? attachments.filter((a) => a.kind === "image" && a.sha256) : [];
  const others = attachments.filter((a) => !pictures.includes(a));
  return (
    <>
      {read && pictures.length > 0 && (
        <ul className="zb-row zb-sent-images">
          {pictures.map((a) => (
            <li key={a.sha256}>
              <SentImage sha256={a.sha256!} name={a.displayName} read={read} />
            </li>
          ))}
        </ul>
      )}
      <UserFiles attachments={others} assets={assets} />
    </>
  );
}

function SentImage({ sha256, name, read }: { sha256: string; name: string; read: MessageImageReader }) {
  const [full, setFull] = useState(false);
  const [src, setSrc] = useState<{ key: string; url: string | null } | null>(null);
  const key = `${sha256}:${full}`;
  useEffect(() => {
    let live = true;
    read(sha256, full).then(
      (url) => live && setSrc({ key, url }),
      () => live && setSrc({ key, url: null }),
    );
    return () => {
      live = false;
    };
  }, [read, sha256, full, key]);
  const url = src?.key === key ? src.url : null;
  if (src?.key === key && url === null) return <span className="zb-muted">{name}</span>;
  return (
    <button type="button" className="zb-sent-image" aria-label={full ? C.imageSmaller(name) : C.imageFull(name)} aria-pressed={full} onClick={() => setFull((f) => !f)}>
      {url ? <img src={url} alt={name} className={full ? "zb-sent-full" : "zb-sent-thumb"} /> : <span className="zb-muted">{name}</span>}
    </button>
  );
}
