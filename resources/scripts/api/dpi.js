// Sizes and positions in logical or physical (device) pixels. Each
// serializes to the plain JSON form the native side reads.
import { SERIALIZE_TO_IPC_FN } from './core.js'

// One argument: an object with the members, possibly under its type's key
// ({ Logical: { width, height } }); two: the members themselves.
function members(type, args, a, b) {
  if (args.length === 1) {
    const value = args[0][type] || args[0]
    return [value[a], value[b]]
  }
  return [args[0], args[1]]
}

class ValueBase {
  toJSON() {
    return this[SERIALIZE_TO_IPC_FN]()
  }
}

export class LogicalSize extends ValueBase {
  constructor(...args) {
    super()
    this.type = 'Logical'
    ;[this.width, this.height] = members('Logical', args, 'width', 'height')
  }

  toPhysical(scaleFactor) {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { width: this.width, height: this.height }
  }
}

export class PhysicalSize extends ValueBase {
  constructor(...args) {
    super()
    this.type = 'Physical'
    ;[this.width, this.height] = members('Physical', args, 'width', 'height')
  }

  toLogical(scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { width: this.width, height: this.height }
  }
}

export class LogicalPosition extends ValueBase {
  constructor(...args) {
    super()
    this.type = 'Logical'
    ;[this.x, this.y] = members('Logical', args, 'x', 'y')
  }

  toPhysical(scaleFactor) {
    return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { x: this.x, y: this.y }
  }
}

export class PhysicalPosition extends ValueBase {
  constructor(...args) {
    super()
    this.type = 'Physical'
    ;[this.x, this.y] = members('Physical', args, 'x', 'y')
  }

  toLogical(scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { x: this.x, y: this.y }
  }
}

// Either kind of size, serialized under its kind: { Logical: {...} }.
export class Size extends ValueBase {
  constructor(size) {
    super()
    this.size = size
  }

  toLogical(scaleFactor) {
    return this.size instanceof LogicalSize ? this.size : this.size.toLogical(scaleFactor)
  }

  toPhysical(scaleFactor) {
    return this.size instanceof PhysicalSize ? this.size : this.size.toPhysical(scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { [this.size.type]: { width: this.size.width, height: this.size.height } }
  }
}

// Either kind of position, serialized under its kind: { Physical: {...} }.
export class Position extends ValueBase {
  constructor(position) {
    super()
    this.position = position
  }

  toLogical(scaleFactor) {
    return this.position instanceof LogicalPosition
      ? this.position
      : this.position.toLogical(scaleFactor)
  }

  toPhysical(scaleFactor) {
    return this.position instanceof PhysicalPosition
      ? this.position
      : this.position.toPhysical(scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { [this.position.type]: { x: this.position.x, y: this.position.y } }
  }
}

// A size argument as the native side reads it: wrapped under its kind.
export function sizeArg(size) {
  return size == null || size instanceof Size ? size : new Size(size)
}

export function positionArg(position) {
  return position == null || position instanceof Position ? position : new Position(position)
}
