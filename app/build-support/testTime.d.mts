// Types of testTime.mjs, which the browser tests load as plain JavaScript.
export declare const timeScale: number;
export declare function scaled(ms: number): number;
