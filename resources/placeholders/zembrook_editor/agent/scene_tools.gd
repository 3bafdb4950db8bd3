@tool
extends RefCounted
# Placeholder of one of the editor agent's modules: it declares its topic,
# so the engine probe tests it as "editor_agent.scene".

const TOPIC := "scene"
