extends RefCounted
# Placeholder of the play agent's "condition" module: the module's own text comes
# with the play agent. It declares its topic so the engine probe can test it.

const TOPIC := "condition"
